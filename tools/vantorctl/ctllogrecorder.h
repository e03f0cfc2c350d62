// SPDX-License-Identifier: MIT
#pragma once

#include "nevstreamcontroller.h"
#include "pellonghaullogger.h"

#include <QObject>
#include <QString>

// One recorder of `vantorctl log`: the long-haul logger of its stream, in
// the words of standard output and standard error and with the exit status
// its run ends in.
class CtlLogRecorder : public QObject
{
    Q_OBJECT

public:
    // The logger's, its address set from the recorder's.
    struct Options : PelLongHaulLogger::Options
    {
        // How long each connection to the stream port may take.
        int connectTimeoutMs = NevStreamController::DEFAULT_CONNECT_TIMEOUT_MS;
    };

    CtlLogRecorder(const QString& address, const Options& options, QObject* parent = nullptr);

    void start();
    // Closes the current file; the end of the run (Ctrl-C).
    void stop();

    QString address() const { return m_address; }
    bool isDone() const { return m_logger.end() != PelLongHaulLogger::End::None; }
    int exitCode() const;
    // "Current File: ..." while logging, else what it is waiting for.
    QString status() const { return m_status; }
    // The folder the files went into, once the first event header named it.
    QString folder() const { return m_logger.folder(); }
    // The last file written, empty when none was created.
    QString lastFile() const;
    uint32_t lastFileSeconds() const { return m_logger.fileSeconds(); }
    bool everHadData() const { return m_logger.everHadData(); }
    int gapCount() const { return m_logger.gapCount(); }
    double gapSeconds() const { return m_logger.gapSeconds(); }

signals:
    void statusChanged();
    // A line for standard output ("Stream started, waiting for data...").
    void progress(QString text);
    // A line for standard error, without the "vantorctl: log: " prefix.
    void problem(QString text);
    void finished();

private:
    void onLost(PelLongHaulLogger::Cause cause, const QString& error, int retryMs);
    void onFinished(PelLongHaulLogger::End end);
    void waitingFor(int retryMs);
    void setStatus(const QString& text);
    QString stamp() const;

    QString m_address;
    NevStreamController m_controller;
    PelLongHaulLogger m_logger;
    QString m_status;
};
