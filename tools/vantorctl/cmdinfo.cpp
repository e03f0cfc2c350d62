// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlsession.h"
#include "pelqtpeertext.h"

#include "nevdevice.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Connects to one recorder, sends an enquiry and prints the device information from the answer,
// either as lines of text or as one JSON object. The answer is decoded once into a NevDevice and
// both forms read from it, so a field added to one form has to be added to the other as well. A
// failure to connect or to get an answer ends the command with the session's own exit code, before
// anything goes to standard output.
const char* const kUsage = "ADDRESS [--json]";

int runInfo(CtlContext& ctx)
{
    // Taking the flag out before the arguments are counted lets it stand before or after the
    // address, and leaves ADDRESS as the one argument that must remain.
    const bool json = ctx.args.removeAll(QStringLiteral("--json")) > 0;
    if (!ctlArgCount(ctx, "info", kUsage, 1, 1))
        return CTL_USAGE;
    CtlSession session(ctx);
    if (!session.open(ctx.args.at(0)))
        return session.exitCode();
    // The answer is tested before it is dereferenced below; when there is none, the session holds
    // the exit code that tells why.
    auto answer = session.enquire();
    if (!answer)
        return session.exitCode();

    NevDevice device;
    device.updateDeviceInfo(*answer);
    QTextStream& out = *ctx.out;
    if (json) {
        // The same fields under the same names; text as the recorder sent
        // it, its controls and marks as JSON escapes.
        QJsonObject o;
        // Numbers are cast to int, a type QJsonValue takes directly, so they become JSON numbers
        // and not strings.
        o.insert(QStringLiteral("serial"), int(device.serial()));
        o.insert(QStringLiteral("devType"), int(device.devType()));
        o.insert(QStringLiteral("typeName"), QString::fromStdString(NevUtil::deviceTypeStr(device.devType())));
        o.insert(QStringLiteral("firmwareVer"), QString::fromStdString(device.firmwareVer()));
        o.insert(QStringLiteral("buildDate"), QString::fromStdString(device.buildDate()));
        o.insert(QStringLiteral("status"), int(device.status()));
        o.insert(QStringLiteral("enqVersion"), int(device.enqVersion()));
        o.insert(QStringLiteral("sensitivity"), int(device.sensitivity()));
        o.insert(QStringLiteral("temperature"), int(device.temperature()));
        o.insert(QStringLiteral("humidity"), int(device.humidity()));
        o.insert(QStringLiteral("battStat"), int(device.battStat()));
        o.insert(QStringLiteral("battPercent"), int(device.battPercent()));
        o.insert(QStringLiteral("hardwareRev"), int(device.hardwareRev()));
        o.insert(QStringLiteral("linkType"), int(device.linkType()));
        o.insert(QStringLiteral("firmwareRel"), QString::fromStdString(device.firmwareRel()));
        o.insert(QStringLiteral("modelString"), QString::fromStdString(device.modelString()));
        out << PelQtPeerText::json(QJsonDocument(o)) << Qt::endl;
        return CTL_OK;
    }
    // The type name is looked up from devType, while the text fields that the recorder sent pass
    // through PelQtPeerText::shown first. The lines end in a plain newline and the stream is
    // flushed once, by the endl after the last field.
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

VANTORCTL_COMMAND(info, kUsage,
    "print the recorder's device information, one field a line (with --json one JSON object of the same fields)",
    runInfo);
