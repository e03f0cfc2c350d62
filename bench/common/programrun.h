// SPDX-License-Identifier: MIT
#ifndef PROGRAMRUN_H
#define PROGRAMRUN_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of a real program, as the kernel accounts for it at its exit:
// its standard output, its peak resident memory and the processor time it
// used, its own and the system's on its behalf. Its standard error goes
// nowhere. killAfterMs > 0 ends with SIGTERM a program that would not stop
// by itself; it ends with SIGKILL after two minutes in any case.
struct ProgramRun
{
    QByteArray out;
    double peakMb = 0;
    double ms = 0;
    double cpuSeconds = 0;
    bool ok = false;

    static ProgramRun of(const QString& program, const QStringList& args, int killAfterMs = 0);
};

#endif
