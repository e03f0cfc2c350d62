#include "ctlargs.h"

#include "pelarraycontroller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

// The controllers' debug lines are for developers; --verbose shows them.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

const char* const kUsage = "SERIAL";

QString typeName(t_eDEVICE_TYPE type)
{
    return QString::fromStdString(NevUtil::deviceTypeStr(type));
}

QString addressOf(const NevDevice& device)
{
    return QString::fromStdString(device.netHostInfo().ipAddress().toString());
}

// Finds the hub, then prints each attached unit as its address arrives,
// until every unit is in or the time-out passes.
int runHub(CtlContext& ctx)
{
    if (!ctx.verbose)
        qInstallMessageHandler(quietDebug);
    if (!ctlArgCount(ctx, "hub", kUsage, 1, 1))
        return CTL_USAGE;
    bool ok = false;
    const uint serial = ctx.args.at(0).toUInt(&ok);
    if (!ok || serial == 0 || serial > 0xFFFF) {
        *ctx.err << "vantorctl: hub: \"" << ctx.args.at(0) << "\" is not a serial number" << Qt::endl;
        return CTL_USAGE;
    }

    QTextStream& out = *ctx.out;
    PelArrayController hub(QString::number(serial));
    QEventLoop loop;
    bool found = false;
    bool single = false;
    QSet<uint16_t> printed;

    const auto complete = [&] {
        return single
               || (found && hub.serialCount() > 0 && printed.size() >= hub.deviceList().size());
    };

    QObject::connect(&hub, &PelArrayController::hciInfo, &loop, [&](std::shared_ptr<NevDevice> dev) {
        if (found)
            return;
        found = true;
        if (dev->devType() == DEV_BASE_CONTROLLER) {
            out << "hub " << dev->serial() << " (" << typeName(dev->devType()) << ") at " << addressOf(*dev)
                << Qt::endl;
        } else {
            single = true;
            out << dev->serial() << " (" << typeName(dev->devType()) << ") at " << addressOf(*dev)
                << " is a single recorder: no units" << Qt::endl;
        }
    });
    QObject::connect(&hub, &PelArrayController::deviceListUpdated, &loop, [&] {
        if (single) {
            loop.quit();
            return;
        }
        for (int i = 0; i < hub.serialCount(); ++i) {
            const auto unit = hub.channelDevice(uint8_t(i + 1));
            if (!unit || printed.contains(unit->serial()) || unit->netHostInfo().ipAddress().toInt() == 0)
                continue;
            printed.insert(unit->serial());
            out << "channel " << (i + 1) << ": " << unit->serial() << " (" << typeName(unit->devType())
                << ") at " << addressOf(*unit) << Qt::endl;
        }
        if (complete())
            loop.quit();
    });
    QObject::connect(&hub, &PelArrayController::error, &loop, [&](const QString& text) {
        *ctx.err << "vantorctl: hub: " << text << Qt::endl;
    });

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(ctx.timeoutMs);
    hub.updateInfo();
    if (!complete())
        loop.exec();

    if (!found) {
        *ctx.err << "vantorctl: hub: no device " << serial << " answered" << Qt::endl;
        return CTL_UNREACHABLE;
    }
    if (single)
        return CTL_OK;
    if (hub.serialCount() == 0 && hub.deviceList().isEmpty()) {
        out << "no units" << Qt::endl;
        return CTL_OK;
    }
    // Units named by the hub that never answered.
    int missing = 0;
    for (int i = 0; i < hub.serialCount(); ++i) {
        const auto unit = hub.channelDevice(uint8_t(i + 1));
        if (unit && !printed.contains(unit->serial())) {
            out << "channel " << (i + 1) << ": " << unit->serial() << " did not answer" << Qt::endl;
            ++missing;
        }
    }
    return missing ? CTL_UNREACHABLE : CTL_OK;
}

} // namespace

VANTORCTL_COMMAND(hub, kUsage,
                  "find a hub and print its units by channel with their addresses as they answer",
                  runHub);
