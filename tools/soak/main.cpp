// SPDX-License-Identifier: MIT
// vantor-soak ROLE [--minutes N] [--work DIR] [--bin DIR] [--report S] [--seed N]
// One part of the soak run (see README.md); tools/soak/run starts all three
// inside a private LAN and watches their memory, descriptors and threads.

#include "soakfinder.h"
#include "soaklogger.h"
#include "soakqueue.h"

#include "peldiagnostics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
        "vantor-soak: %s\n"
        "usage: vantor-soak finder|logger|queue [--minutes N] [--work DIR] [--bin DIR] [--report SECONDS] "
        "[--seed N]\n",
        why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage("no part named");
    const QString role = QString::fromLocal8Bit(argv[1]);
    SoakOptions options;
    options.workDir = QDir::currentPath();
    options.binDir = qEnvironmentVariable("VANTOR_BIN_DIR");
    for (int i = 2; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Options come in pairs, so a lone last word is refused before its name is looked at.
        if (i + 1 >= argc)
            return usage("every option takes a value");
        const QString v = QString::fromLocal8Bit(argv[++i]);
        bool ok = true;
        // The number is converted first and its range tested after the comma, so 0, a negative
        // value or more than 1440 minutes ends in "bad option value". Text options leave ok true.
        if (a == QLatin1String("--minutes"))
            options.minutes = v.toDouble(&ok), ok = ok && options.minutes > 0 && options.minutes <= 24 * 60;
        else if (a == QLatin1String("--work"))
            options.workDir = v;
        else if (a == QLatin1String("--bin"))
            options.binDir = v;
        else if (a == QLatin1String("--report"))
            options.reportSeconds = v.toInt(&ok), ok = ok && options.reportSeconds > 0;
        else if (a == QLatin1String("--seed"))
            options.seed = v.toUInt(&ok);
        else
            return usage("unknown option");
        if (!ok)
            return usage("bad option value");
    }
    if (options.binDir.isEmpty())
        options.binDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();

    // The libraries' diagnostic lines on standard output go to a file, so
    // that this program's own lines stand alone.
    std::ofstream diagnostics(QDir(options.workDir).filePath(role + QStringLiteral("-diagnostics.log")).toStdString());
    // The stream is a local of main(), so each return below must first hand std::cout back.
    PelDiagnostics::setStream(diagnostics);

    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<SoakRole> part;
    if (role == QLatin1String("finder")) {
        // Only a default: a platform already set in the environment stays. It has to be in place
        // before QApplication is built, which loads the platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app.reset(new QApplication(argc, argv));
        part.reset(new SoakFinder(options));
    } else if (role == QLatin1String("logger")) {
        app.reset(new QCoreApplication(argc, argv));
        part.reset(new SoakLogger(options));
    } else if (role == QLatin1String("queue")) {
        app.reset(new QCoreApplication(argc, argv));
        part.reset(new SoakQueue(options));
    } else {
        PelDiagnostics::setStream(std::cout);
        return usage("the part is finder, logger or queue");
    }
    QString error;
    // Stays 1 unless the event loop runs. A part that failed during start() never enters it.
    int status = 1;
    if (!part->start(&error))
        std::printf("FAIL %s: %s\n", qPrintable(role), qPrintable(error));
    else if (!part->hasFailed())
        status = app->exec();
    std::fflush(stdout);
    // The part goes before the application because its timers and widgets need one. The
    // diagnostics stream is switched back last, so lines written by the destructors still reach
    // the file.
    part.reset();
    app.reset();
    PelDiagnostics::setStream(std::cout);
    return status;
}
