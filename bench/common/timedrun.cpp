// SPDX-License-Identifier: MIT
#include "timedrun.h"

#include "bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

// Runs the program to its end and fills in time and output only after a normal exit with status 0;
// otherwise the defaults are returned, with ok false.
TimedRun TimedRun::of(const QString& program, const QStringList& args, int limitMs)
{
    TimedRun r;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(limitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s %s failed (%d): %s\n", qPrintable(QCoreApplication::applicationName()),
            qPrintable(program), qPrintable(args.join(' ')), p.exitCode(), p.readAllStandardError().constData());
        // Ends a program that outlasted its limit, and waits so that it is gone before p is
        // destroyed.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.seconds = Bench::seconds(t);
    r.out = p.readAllStandardOutput();
    r.ok = true;
    return r;
}
