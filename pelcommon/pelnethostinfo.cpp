// SPDX-License-Identifier: MIT
#include "pelnethostinfo.h"

// Builds and compares a host's network settings. The short constructors set just the address and
// leave the rest at the defaults in the class; the long ones set all six fields, from objects or
// from raw values.
PelNetHostInfo::PelNetHostInfo(const PelIpAddr& ip)
    : m_ipAddress(ip)
{ }

PelNetHostInfo::PelNetHostInfo(uint32_t ip)
    : m_ipAddress(ip)
{ }

PelNetHostInfo::PelNetHostInfo(const PelIpAddr& ip, const PelIpAddr& subnet, const PelIpAddr& gateway,
    const PelIpAddr& dns, const PelMacAddr& mac, PelAddressMode mode)
    : m_ipAddress(ip)
    , m_subnetMask(subnet)
    , m_gateway(gateway)
    , m_dns(dns)
    , m_macAddress(mac)
    , m_mode(mode)
{ }

PelNetHostInfo::PelNetHostInfo(
    uint32_t ip, uint32_t subnet, uint32_t gateway, uint32_t dns, const uint8_t* mac, uint8_t mode)
    : m_ipAddress(ip)
    , m_subnetMask(subnet)
    , m_gateway(gateway)
    , m_dns(dns)
    , m_macAddress(mac)
    , m_mode(static_cast<PelAddressMode>(mode))
{ }

bool PelNetHostInfo::operator==(const PelNetHostInfo& other) const
{
    // Two hosts with equal addresses still differ if one is DHCP and the other static.
    return m_ipAddress == other.m_ipAddress && m_subnetMask == other.m_subnetMask && m_gateway == other.m_gateway &&
        m_dns == other.m_dns && m_macAddress == other.m_macAddress && m_mode == other.m_mode;
}
