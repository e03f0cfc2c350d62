#include "ctlargs.h"
#include "ctlsession.h"
#include "pelqtpeertext.h"

#include "nevdevice.h"

namespace {

const char* const kUsage = "ADDRESS";

int runInfo(CtlContext& ctx)
{
    if (!ctlArgCount(ctx, "info", kUsage, 1, 1))
        return CTL_USAGE;
    CtlSession session(ctx);
    if (!session.open(ctx.args.at(0)))
        return session.exitCode();
    auto answer = session.enquire();
    if (!answer)
        return session.exitCode();

    NevDevice device;
    device.updateDeviceInfo(*answer);
    QTextStream& out = *ctx.out;
    out << "serial: " << device.serial() << "\n"
        << "devType: " << int(device.devType()) << " ("
        << QString::fromStdString(NevUtil::deviceTypeStr(device.devType())) << ")\n"
        << "firmwareVer: " << PelQtPeerText::shown(device.firmwareVer()) << "\n"
        << "buildDate: " << PelQtPeerText::shown(device.buildDate()) << "\n"
        << "status: " << int(device.status()) << "\n"
        << "enqVersion: " << int(device.enqVersion()) << "\n"
        << "sensitivity: " << device.sensitivity() << "\n"
        << "temperature: " << device.temperature() << "\n"
        << "humidity: " << device.humidity() << "\n"
        << "battStat: " << int(device.battStat()) << "\n"
        << "battPercent: " << int(device.battPercent()) << "\n"
        << "hardwareRev: " << int(device.hardwareRev()) << "\n"
        << "linkType: " << int(device.linkType()) << "\n"
        << "firmwareRel: " << PelQtPeerText::shown(device.firmwareRel()) << "\n"
        << "modelString: " << PelQtPeerText::shown(device.modelString()) << Qt::endl;
    return CTL_OK;
}

} // namespace

VANTORCTL_COMMAND(info, kUsage, "print the recorder's device information, one field a line", runInfo);
