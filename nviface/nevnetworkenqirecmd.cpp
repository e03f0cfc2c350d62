// SPDX-License-Identifier: MIT
#include "nevnetworkenqirecmd.h"

#include "nevfieldcursor.h"
#include "nevwirefields.h"

NevNetworkEnqireCmd::NevNetworkEnqireCmd(uint8_t deviceType, uint16_t serialNo, const PelNetHostInfo& netInfo)
    : m_deviceType(deviceType)
    , m_serialNo(serialNo)
    , m_netInfo(netInfo)
{ }

void NevNetworkEnqireCmd::serialize(size_t* size, uint8_t* buffer) const
{
    size_t n = 0;
    NevWire::put(buffer, &n, m_deviceType);
    NevWire::put(buffer, &n, m_serialNo);
    std::memcpy(buffer + n, m_netInfo.macAddress().octets(), 6);
    n += 6;
    // put() takes the width from its argument, so the port must stay a two-byte type for the
    // request to fill RequestSize: 1 + 2 + 6 + 2 = 11.
    NevWire::put(buffer, &n, responsePort());
    *size += n;
}

// Reads the reply layout, not what serialize() writes: after the MAC come a mode byte and four
// addresses instead of a port, 1 + 2 + 6 + 1 + 4 * 4 = 26 bytes, which is ReplySize.
NevNetworkEnqireCmd* NevNetworkEnqireCmd::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::LittleEndian);
    const auto type = in.get<uint8_t>();
    const auto serial = in.get<uint16_t>();
    uint8_t mac[6] = {};
    in.bytes(mac, sizeof(mac));
    const auto mode = in.get<uint8_t>();
    const auto ip = in.get<uint32_t>();
    const auto subnet = in.get<uint32_t>();
    const auto gateway = in.get<uint32_t>();
    const auto dns = in.get<uint32_t>();
    return new NevNetworkEnqireCmd(type, serial, PelNetHostInfo(ip, subnet, gateway, dns, mac, mode));
}
