// SPDX-License-Identifier: MIT
#include "pellocalsubnet.h"

#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QStringList>
#include <QtEndian>

namespace {

// Default routes by interface name, from the kernel's table: its fields
// are the addresses in network byte order, printed as the machine reads
// such a word.
QHash<QString, uint32_t> defaultGateways()
{
    QHash<QString, uint32_t> gateways;
    QFile routes(QStringLiteral("/proc/net/route"));
    // Without a readable table the result is empty, and all() then reports its subnets without a
    // gateway.
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text))
        return gateways;
    routes.readLine(); // the heading
    while (!routes.atEnd()) {
        const QStringList fields = QString::fromLatin1(routes.readLine()).split(QLatin1Char('\t'));
        if (fields.size() < 8)
            continue;
        bool ok = false;
        const uint32_t destination = fields.at(1).toUInt(&ok, 16);
        const uint32_t mask = fields.at(7).toUInt(&ok, 16);
        const uint32_t gateway = fields.at(2).toUInt(&ok, 16);
        // A default route has destination and mask 0. A gateway of 0 means the route names no
        // router. The first usable route of an interface wins.
        if (!ok || destination != 0 || mask != 0 || gateway == 0 || gateways.contains(fields.at(0)))
            continue;
        gateways.insert(fields.at(0), qFromBigEndian(gateway));
    }
    return gateways;
}

} // namespace

// Building from an address makes the subnet valid; a default-constructed one stays invalid and
// contains nothing.
PelLocalSubnet::PelLocalSubnet(PelIpAddr address, PelIpAddr mask, PelIpAddr gateway)
    : m_address(address)
    , m_mask(mask)
    , m_gateway(gateway)
    , m_valid(true)
{ }

QList<PelLocalSubnet> PelLocalSubnet::all()
{
    QList<PelLocalSubnet> subnets;
    const QHash<QString, uint32_t> gateways = defaultGateways();
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            PelLocalSubnet subnet(PelIpAddr(entry.ip().toIPv4Address()), PelIpAddr(entry.netmask().toIPv4Address()));
            const PelIpAddr gateway(gateways.value(iface.name()));
            if (subnet.contains(gateway))
                subnet.m_gateway = gateway;
            subnets.append(subnet);
        }
    }
    return subnets;
}

PelLocalSubnet PelLocalSubnet::of(PelIpAddr localAddress)
{
    if (localAddress.toInt() == 0)
        return PelLocalSubnet();
    for (const PelLocalSubnet& subnet : all()) {
        // Compares the whole address: one that merely lies in the subnet is not this computer's
        // own.
        if (subnet.address() == localAddress)
            return subnet;
    }
    return PelLocalSubnet();
}

bool PelLocalSubnet::anyContains(const QList<PelLocalSubnet>& subnets, PelIpAddr address)
{
    for (const PelLocalSubnet& subnet : subnets) {
        if (subnet.contains(address))
            return true;
    }
    return false;
}

int PelLocalSubnet::prefixLength() const
{
    int bits = 0;
    for (uint32_t m = m_mask.toInt(); m & 0x80000000u; m <<= 1)
        ++bits;
    return bits;
}

bool PelLocalSubnet::contains(PelIpAddr address) const
{
    return m_valid && (address.toInt() & m_mask.toInt()) == (m_address.toInt() & m_mask.toInt());
}

QString PelLocalSubnet::text() const
{
    return QStringLiteral("%1/%2").arg(QString::fromStdString(network().toString())).arg(prefixLength());
}

uint32_t PelLocalSubnet::firstHost(PelIpAddr address, PelIpAddr mask)
{
    return (address.toInt() & mask.toInt()) + 1;
}

uint32_t PelLocalSubnet::lastHost(PelIpAddr address, PelIpAddr mask)
{
    return (address.toInt() | ~mask.toInt()) - 1;
}
