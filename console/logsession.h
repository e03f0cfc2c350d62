// SPDX-License-Identifier: MIT
#pragma once

#include "nevstreamcontroller.h"
#include "pellonghaullogger.h"

#include <QObject>
#include <QString>

// One run of logging a recorder's live stream on the Local Logging page:
// the long-haul logger, in the words of the page's log and status line.
class LogSession : public QObject
{
    Q_OBJECT

public:
    // The recorder, the folder, the file length; the page keeps the rest of
    // the logger's defaults.
    using Options = PelLongHaulLogger::Options;

    // The stream controller is shared with whoever else watches the stream
    // (the live pictures); it must outlive the session.
    LogSession(NevStreamController& stream, const Options& options, QObject* parent = nullptr);

    void start() { m_logger.start(); }
    // Closes the current file and ends the session.
    void stop() { m_logger.stop(); }

    bool isRunning() const { return m_logger.isRunning(); }
    // What it is doing now, in the user's words.
    QString status() const { return m_status; }
    // The file being written (or the last one), empty before the first.
    QString currentFile() const { return m_logger.currentFile(); }
    uint32_t fileSeconds() const { return m_logger.fileSeconds(); }
    int maxLength() const { return m_logger.options().length; }
    // Since start().
    qint64 elapsedMs() const { return m_logger.elapsedMs(); }
    bool everHadData() const { return m_logger.everHadData(); }
    int gapCount() const { return m_logger.gapCount(); }
    double gapSeconds() const { return m_logger.gapSeconds(); }

signals:
    void statusChanged(const QString& status);
    // Something the user should read in the log: a drop, a failure.
    void problem(const QString& text);
    // The session has ended (by stop() or by itself); ok is false when it
    // ended on a failure, said by problem() just before.
    void finished(bool ok);

private:
    void setStatus(const QString& text);
    // A line for the log, with the time it happened.
    void report(const QString& text);
    void onFinished(PelLongHaulLogger::End end);

    PelLongHaulLogger m_logger;
    QString m_status;
};
