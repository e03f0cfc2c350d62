// SPDX-License-Identifier: MIT
#include "routedsite.h"

#include <QProcess>
#include <QStringList>

namespace {

// Changes addresses and routes with ip commands run through the shell. make() takes the names and
// networks from VANTOR_ environment variables and chains its commands through step(), stopping at
// the first that fails and reporting it with its error output.
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

bool step(const QString& command, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *error = command + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return false;
}

} // namespace

bool RoutedSite::make(QString* error)
{
    if (simNamespace().isEmpty()) {
        *error = QStringLiteral("needs the second LAN (LAN_ARGS --lans 2)");
        return false;
    }
    const QString hostIface = env("VANTOR_LAN2_HOST_IFACE");
    const QString lan2 = env("VANTOR_LAN2_NET") + QLatin1Char('/') + env("VANTOR_LAN2_PREFIX");
    const QString lan1 = env("VANTOR_LAN_NET") + QLatin1Char('/') + env("VANTOR_LAN_PREFIX");
    // The flush goes first: removing the address also removes the kernel's own route to that
    // network, and the route added next takes its place. The last command gives the site's
    // namespace its way back.
    return step(QStringLiteral("ip addr flush dev ") + hostIface, error) &&
        step(QStringLiteral("ip route add %1 dev %2 src %3").arg(lan2, hostIface, env("VANTOR_HOST_ADDR")), error) &&
        step(QStringLiteral("ip netns exec %1 ip route replace %2 dev vsim0").arg(simNamespace(), lan1), error);
}

QString RoutedSite::firstAddress()
{
    return env("VANTOR_LAN2_FLEET_BASE");
}

QString RoutedSite::simNamespace()
{
    return env("VANTOR_LAN2_SIM_NETNS");
}
