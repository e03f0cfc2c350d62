// SPDX-License-Identifier: MIT
#ifndef TIMEDRUN_H
#define TIMEDRUN_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of a program, start to exit, timed; a run that fails (cannot
// start, exits with another status than 0, or outlasts its limit) says so
// on standard error with what the program wrote there, and is not ok.
struct TimedRun
{
    bool ok = false;
    double seconds = 0;
    QByteArray out; // standard output, of a run that was ok

    static TimedRun of(const QString& program, const QStringList& args, int limitMs = 900000);
};

#endif
