// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "peladdressmode.h"
#include "pelipaddr.h"
#include "pelmacaddr.h"

#include <cstdint>

// One host's network configuration, as a device reports it or is given it.
class PELCOMMON_EXPORT PelNetHostInfo
{
public:
    // All addresses and the MAC are zero and the mode is ADDR_MODE_UNKNOWN.
    PelNetHostInfo() = default;
    explicit PelNetHostInfo(const PelIpAddr& ip);
    explicit PelNetHostInfo(uint32_t ip);
    PelNetHostInfo(const PelIpAddr& ip, const PelIpAddr& subnet, const PelIpAddr& gateway, const PelIpAddr& dns,
        const PelMacAddr& mac, PelAddressMode mode);
    PelNetHostInfo(uint32_t ip, uint32_t subnet, uint32_t gateway, uint32_t dns, const uint8_t* mac, uint8_t mode);

    bool operator==(const PelNetHostInfo& other) const;
    bool operator!=(const PelNetHostInfo& other) const { return !(*this == other); }

    // The reference is to the member itself, so it shows later changes and lasts no longer than
    // this object.
    const PelIpAddr& ipAddress() const { return m_ipAddress; }
    const PelIpAddr& subnetMask() const { return m_subnetMask; }
    const PelIpAddr& gateway() const { return m_gateway; }
    PelIpAddr dns() const { return m_dns; }
    const PelMacAddr& macAddress() const { return m_macAddress; }
    PelAddressMode addressMode() const { return m_mode; }

    // Replaces the address alone; mask, gateway and mode stay as they were.
    void setIpAddress(const PelIpAddr& ip) { m_ipAddress = ip; }
    void setIpAddress(uint32_t ip) { m_ipAddress = PelIpAddr(ip); }
    void setSubnet(const PelIpAddr& subnet) { m_subnetMask = subnet; }
    void setSubnet(uint32_t subnet) { m_subnetMask = PelIpAddr(subnet); }
    void setGateway(const PelIpAddr& gateway) { m_gateway = gateway; }
    void setGateway(uint32_t gateway) { m_gateway = PelIpAddr(gateway); }
    void setDns(const PelIpAddr& dns) { m_dns = dns; }
    void setDns(uint32_t dns) { m_dns = PelIpAddr(dns); }
    void setMacAddress(const PelMacAddr& mac) { m_macAddress = mac; }
    // Copies six bytes, so the caller's buffer need not outlive the call.
    void setMacAddress(const uint8_t* mac) { m_macAddress.setOctets(mac); }
    void setAddressMode(PelAddressMode mode) { m_mode = mode; }

private:
    PelIpAddr m_ipAddress;
    PelIpAddr m_subnetMask;
    PelIpAddr m_gateway;
    PelIpAddr m_dns;
    PelMacAddr m_macAddress;
    // Needs its own initial value: the address classes zero themselves, an enum does not.
    PelAddressMode m_mode = ADDR_MODE_UNKNOWN;
};
