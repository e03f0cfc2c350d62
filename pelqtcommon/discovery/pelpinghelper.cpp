// SPDX-License-Identifier: MIT
#include "pelpinghelper.h"

#include "pelqtdiagnostics.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

namespace {

// ping waits in whole seconds, and never less than one.
unsigned waitSeconds(unsigned timeoutMs)
{
    return timeoutMs < 1000 ? 1 : timeoutMs / 1000;
}

} // namespace

PelPingResult PelPingHelper::pingHost(const PelIpAddr& address, unsigned timeoutMs)
{
    const QString program = QStringLiteral("ping");
    // Started by name with an argument list, never through a shell: the
    // address cannot turn into anything but ping's last argument.
    const QStringList args = {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
        QString::number(waitSeconds(timeoutMs)), QString::fromStdString(address.toString())};
    pelCDebug(discovery) << program << args;

    QProcess ping;
    ping.setProcessChannelMode(QProcess::ForwardedChannels);
    ping.start(program, args, QIODevice::ReadOnly);
    if (!ping.waitForStarted(-1))
        return PingNoReply;
    ping.waitForFinished(-1);
    if (ping.exitStatus() != QProcess::NormalExit || ping.exitCode() != 0)
        return PingNoReply;
    return PingReplied;
}
