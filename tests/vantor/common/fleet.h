// SPDX-License-Identifier: MIT
#pragma once

// Small device records for the finder's tests.

#include "nevdevice.h"
#include "pelipaddr.h"
#include "pelnethostinfo.h"

#include <QHostAddress>

#include <memory>

inline PelIpAddr ip(const char* dotted)
{
    return PelIpAddr(QHostAddress(QString::fromLatin1(dotted)).toIPv4Address());
}

// MAC octets n, 0x22, 0x33, 0x44, 0x55, 0x00 in stored order: the text form
// is 00:55:44:33:22:nn.
inline PelMacAddr mac(uint8_t n)
{
    const uint8_t octets[6] = {n, 0x22, 0x33, 0x44, 0x55, 0x00};
    return PelMacAddr(octets);
}

inline std::shared_ptr<NevDevice> device(
    uint16_t serial, t_eDEVICE_TYPE type, const char* address, uint8_t macByte, PelAddressMode mode = ADDR_MODE_STATIC)
{
    const PelNetHostInfo info(ip(address), ip("255.255.255.0"), ip("10.1.1.254"), ip("10.1.1.253"), mac(macByte), mode);
    auto dev = std::make_shared<NevDevice>(serial, type, info);
    dev->setCommsIfaceAddr(ip("10.1.1.1"));
    return dev;
}
