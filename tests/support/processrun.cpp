// SPDX-License-Identifier: MIT
#include "processrun.h"

#include <QElapsedTimer>
#include <QtTest>

// Runs a child process to its end and collects its exit code, output and running time. of() starts
// the process and hands over its input, then leaves the rest to finish(), which also accepts a
// process the test started itself. built() gives the path of a program under VANTOR_BIN_DIR.
ProcessRun ProcessRun::of(const QString& program, const QStringList& args, int msecs, const QByteArray& input)
{
    QProcess process;
    process.start(program, args);
    // Empty input that is not null still closes the channel, so the program reads end of file at
    // once; null input leaves the channel open.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    return finish(process, msecs);
}

ProcessRun ProcessRun::finish(QProcess& process, int msecs)
{
    ProcessRun run;
    QElapsedTimer clock;
    clock.start();
    // One that ended while the test did other things has ended already.
    const bool ended = process.state() == QProcess::NotRunning ||
        QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, msecs);
    run.ms = clock.elapsed();
    if (!ended) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart) {
        run.exitCode = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (!ended)
        run.err += QStringLiteral("\n(did not finish within %1 ms)").arg(msecs);
    return run;
}

QString ProcessRun::built(const char* name)
{
    return qEnvironmentVariable("VANTOR_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}
