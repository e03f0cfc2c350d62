// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelipaddr.h"

#include <QList>
#include <QString>

// One IPv4 subnet this computer has an address in, as its interfaces stand
// now, with the default gateway of that interface when the routing table
// names one. Tells whether an address is reachable without a router, and
// in what words to say it is not.
class PELQTCOMMON_EXPORT PelLocalSubnet
{
public:
    PelLocalSubnet() = default;
    PelLocalSubnet(PelIpAddr address, PelIpAddr mask, PelIpAddr gateway = PelIpAddr());

    // The subnet of the interface holding this computer's address; invalid
    // when no interface holds it.
    static PelLocalSubnet of(PelIpAddr localAddress);
    // Every subnet of the interfaces that are up, loopback left out.
    static QList<PelLocalSubnet> all();
    // Whether any of them holds the address.
    static bool anyContains(const QList<PelLocalSubnet>& subnets, PelIpAddr address);

    bool isValid() const { return m_valid; }
    PelIpAddr address() const { return m_address; }
    PelIpAddr mask() const { return m_mask; }
    // 0.0.0.0 when none is known.
    PelIpAddr gateway() const { return m_gateway; }
    PelIpAddr network() const { return PelIpAddr(m_address.toInt() & m_mask.toInt()); }
    int prefixLength() const;
    bool contains(PelIpAddr address) const;
    // "10.77.0.0/16".
    QString text() const;

    // The host addresses of a subnet with this address and mask, from the
    // top down: neither the network's own address nor its broadcast. For a
    // /31 or /32 there is none.
    static uint32_t firstHost(PelIpAddr address, PelIpAddr mask);
    static uint32_t lastHost(PelIpAddr address, PelIpAddr mask);

private:
    PelIpAddr m_address;
    PelIpAddr m_mask;
    PelIpAddr m_gateway;
    bool m_valid = false;
};
