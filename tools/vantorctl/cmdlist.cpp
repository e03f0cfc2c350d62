// SPDX-License-Identifier: MIT
#include "ctlargs.h"

#include "pelfleetlister.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Runs one discovery on the local networks and the given targets, then prints what was found as
// CSV or as JSON lines. The arguments are checked in full before the lister is made. The
// application's event loop then runs until the lister reports that it has finished, and only after
// that is the table read and printed. Messages about duplicates go to the error stream while the
// search is running.
const char* const kUsage = "[--wait SECONDS] [--status] [--json] [TARGET...]";

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: list: " << why << "\n"
             << "vantorctl: usage: vantorctl list " << kUsage << Qt::endl;
    return CTL_USAGE;
}

int runList(CtlContext& ctx)
{
    QStringList args;
    bool withStatus = false;
    bool json = false;
    // The flags are picked out first, because ctlOptions is told only of the option that takes a
    // value. What is left is --wait and the targets, in the order given.
    for (const QString& a : ctx.args) {
        if (a == QLatin1String("--status"))
            withStatus = true;
        else if (a == QLatin1String("--json"))
            json = true;
        else
            args << a;
    }
    QString waitText = QStringLiteral("3");
    QStringList targetTexts;
    QString why;
    if (!ctlOptions(args, {{"--wait", &waitText}}, &targetTexts, &why))
        return usage(ctx, why);
    bool ok = false;
    const double seconds = waitText.toDouble(&ok);
    // Written so that "nan", which compares false with everything, fails too.
    if (!ok || !(seconds >= 0 && seconds <= 3600))
        return usage(ctx, QStringLiteral("--wait takes a number of seconds from 0 to 3600, not \"%1\"").arg(waitText));
    QVector<quint32> targets;
    if (!PelFleetLister::parseTargets(targetTexts, &targets, &why))
        return usage(ctx, why);

    PelFleetLister lister;
    QObject::connect(&lister, &PelFleetLister::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    QObject::connect(&lister, &PelFleetLister::duplicate, QCoreApplication::instance(),
        [&ctx](const QString& sentence) { *ctx.err << "vantorctl: list: " << sentence << Qt::endl; });
    // The wait is rounded to whole milliseconds, so 2.5 becomes 2500. The upper limit of 3600 s
    // gives 3600000, which fits an int.
    lister.start(int(std::lround(seconds * 1000)), withStatus, targets);
    QCoreApplication::exec();

    QTextStream& out = *ctx.out;
    // With --json the status choice is passed on as an argument; without it, --status selects
    // between the two CSV forms.
    out << (json ? lister.jsonLines(withStatus) : withStatus ? lister.csvWithStatus() : lister.csv());
    // The stream buffers its text, so a failed write may show in its status only after this flush.
    out.flush();
    if (out.status() != QTextStream::Ok) {
        *ctx.err << "vantorctl: list: the list could not be written to standard output" << Qt::endl;
        return CTL_FILE;
    }
    // Tested after printing, so an empty result still writes its output, and a failed write is
    // reported ahead of an empty list.
    if (lister.tableModel().numDevices() == 0) {
        *ctx.err << "vantorctl: list: no device answered" << Qt::endl;
        return CTL_UNREACHABLE;
    }
    return CTL_OK;
}

} // namespace

VANTORCTL_COMMAND(list, kUsage,
    "find the recorders, hubs and links that answer discovery on every local network, and at each "
    "TARGET address or network (10.90.0.10, 10.90.0.0/24) behind a router, and print them as the "
    "finder's --list does (with --status its port check, with --json one JSON object a device); the "
    "list ends once no new device has answered for 0.3 s after the last enquiry, or after --wait "
    "(default 3) at the latest",
    runList);
