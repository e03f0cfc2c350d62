// SPDX-License-Identifier: MIT
#pragma once

#include "qftp.h"

#include <QObject>
#include <QStringList>

// Every signal of an FTP client, in order, as short lines such as
// "started 4", "state 2", "finished 4 ok", "done error".
class FtpSignalLog : public QObject
{
    Q_OBJECT
public:
    // Signals sent before this object exists are missed, so it is made before the commands are
    // issued. The client is not owned; m_ftp is used only while one of its signals is being
    // handled.
    explicit FtpSignalLog(QFtp* ftp)
        : m_ftp(ftp)
    {
        connect(ftp, &QFtp::commandStarted, this, [this](int id) {
            lines << QStringLiteral("started %1").arg(id);
            // Takes what the client itself reports at this moment, to be compared with the id the
            // signal carried.
            currentAtStart << qMakePair(m_ftp->currentId(), int(m_ftp->currentCommand()));
        });
        connect(ftp, &QFtp::commandFinished, this, [this](int id, bool error) {
            lines << QStringLiteral("finished %1 %2").arg(id).arg(error ? "error" : "ok");
            // Read inside the signal, before a later command can replace the text.
            if (error)
                errors << m_ftp->errorString();
        });
        connect(ftp, &QFtp::stateChanged, this, [this](int s) {
            lines << QStringLiteral("state %1").arg(s);
            states << s;
        });
        connect(ftp, &QFtp::done, this, [this](bool error) {
            lines << QStringLiteral("done %1").arg(error ? "error" : "ok");
            ++doneCount;
            lastDoneError = error;
        });
        connect(ftp, &QFtp::listInfo, this, [this](const QUrlInfo& i) {
            entries << i;
            // A run of entries makes one line: three in a row add one "entry" to lines and three
            // items to entries.
            if (lines.isEmpty() || lines.last() != QLatin1String("entry"))
                lines << QStringLiteral("entry");
        });
        connect(ftp, &QFtp::dataTransferProgress, this, [this](qint64 done, qint64 total) {
            progress << qMakePair(done, total);
            // Folded like the entries, because the number of progress signals depends on how the
            // data arrives.
            if (lines.isEmpty() || lines.last() != QLatin1String("progress"))
                lines << QStringLiteral("progress");
        });
        connect(ftp, &QFtp::readyRead, this, [this] {
            // With readData off the bytes stay in the client for the test to read.
            if (readData)
                data += m_ftp->readAll();
        });
    }

    // Forgets what was recorded but leaves readData, which is a setting.
    void clear()
    {
        lines.clear();
        currentAtStart.clear();
        states.clear();
        errors.clear();
        entries.clear();
        progress.clear();
        data.clear();
        doneCount = 0;
        lastDoneError = false;
    }

    // Lines of the signals of one kind, "started", "finished", ... only.
    QStringList only(const QStringList& kinds) const
    {
        QStringList out;
        for (const QString& l : lines) {
            // Compares the first word, so "finished" picks "finished 4 ok"; a line without a
            // space, such as "entry", is compared whole.
            if (kinds.contains(l.section(QLatin1Char(' '), 0, 0)))
                out << l;
        }
        return out;
    }

    QStringList lines;
    QList<QPair<int, int>> currentAtStart;
    QList<int> states;
    QStringList errors;
    QList<QUrlInfo> entries;
    QList<QPair<qint64, qint64>> progress;
    QByteArray data;
    bool readData = true;
    int doneCount = 0;
    bool lastDoneError = false;

private:
    QFtp* m_ftp;
};
