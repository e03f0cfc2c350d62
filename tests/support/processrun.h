// SPDX-License-Identifier: MIT
#pragma once

// A program a test runs as its users do, and what came of it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ProcessRun
{
    // -1 when it crashed, could not start or did not end in time.
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;

    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // Runs program to its end, with input (unless null) on its standard
    // input. One that is still running after msecs is killed; what it had
    // written by then is kept, to tell where it hung.
    static ProcessRun of(
        const QString& program, const QStringList& args, int msecs = 60000, const QByteArray& input = QByteArray());
    // Waits for a program the test started itself. The test's own event
    // loop runs meanwhile, so servers it holds in this process still answer.
    static ProcessRun finish(QProcess& process, int msecs = 60000);
    // A program this build made.
    static QString built(const char* name);
};
