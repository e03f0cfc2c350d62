// SPDX-License-Identifier: MIT
#include "vantorstatustext.h"

#include <QCoreApplication>
#include <QStringList>

const char* const VantorStatusText::UnfinishedWord = "unfinished";

VantorStatusText::VantorStatusText(QList<PelLocalSubnet> subnets)
    : m_subnets(std::move(subnets))
{ }

PelLocalSubnet VantorStatusText::arrivalSubnet(const NevDevice& device) const
{
    for (const PelLocalSubnet& subnet : m_subnets) {
        if (subnet.address() == device.commsIfaceAddr())
            return subnet;
    }
    return PelLocalSubnet();
}

bool VantorStatusText::outsideArrivalSubnet(const NevDevice& device) const
{
    // Behind a router it is meant to be outside.
    if (device.isRouted())
        return false;
    const PelLocalSubnet subnet = arrivalSubnet(device);
    const PelIpAddr address = device.netHostInfo().ipAddress();
    return subnet.isValid() && address.toInt() != 0 && !subnet.contains(address);
}

QString VantorStatusText::word(const NevDevice& device) const
{
    switch (device.netStat()) {
    case NetStatusOk:
        return QStringLiteral("ok");
    case NetStatusUnreachable:
        return outsideArrivalSubnet(device) ? QStringLiteral("other subnet") : QStringLiteral("unreachable");
    case NetStatusNoAddress:
        return QStringLiteral("no address");
    case NetStatusUnknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString VantorStatusText::toolTip(const NevDevice& device) const
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("VantorStatusText", text); };
    const QString address = QString::fromStdString(device.netHostInfo().ipAddress().toString());
    switch (device.netStat()) {
    case NetStatusOk:
        return tr("Reachable: port 21 of %1 answers.").arg(address);
    case NetStatusUnreachable:
        if (outsideArrivalSubnet(device)) {
            const PelLocalSubnet subnet = arrivalSubnet(device);
            return tr("%1 is not in the subnet %2 of the interface its reply came in on (this computer is %3 "
                      "there): the recorder cannot be reached from here until it is given an address in that "
                      "subnet.")
                .arg(address, subnet.text(), QString::fromStdString(subnet.address().toString()));
        }
        return tr("Unreachable: port 21 of %1 refused the connection or did not answer in time (the device may "
                  "be starting up, busy or behind a firewall).")
            .arg(address);
    case NetStatusNoAddress:
        return tr("No address: the device reports 0.0.0.0 and cannot be reached until it has one.");
    case NetStatusUnknown:
        break;
    }
    // Gray also after a Refresh the device did not answer: it stays listed.
    return tr("Not checked yet, or no answer since the last Refresh: the reachability check of port 21 has not "
              "answered. The device stays listed until Clear.");
}

QString VantorStatusText::colourText(int status)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("VantorStatusText", text); };
    switch (status) {
    case NetStatusOk:
        return tr("Green: answered; its file service (port 21) can be reached.");
    case NetStatusUnreachable:
        return tr("Yellow: answered, but its file service (port 21) cannot be reached.");
    case NetStatusNoAddress:
        return tr("Red: answered without an IP address (0.0.0.0).");
    case NetStatusUnknown:
        return tr("Gray: no answer since the last Refresh, or its check is under way; it stays listed until Clear.");
    default:
        return QString();
    }
}

QString VantorStatusText::colourLegend()
{
    QStringList lines;
    for (int status : {NetStatusOk, NetStatusUnreachable, NetStatusNoAddress, NetStatusUnknown})
        lines << colourText(status);
    return lines.join(QLatin1Char('\n'));
}
