// SPDX-License-Identifier: MIT
#include "nevchangenetworkcmd.h"

#include "nevfieldcursor.h"
#include "nevwirefields.h"

void NevChangeNetworkCmd::serialize(size_t* size, uint8_t* buffer) const
{
    size_t n = 0;
    NevWire::put(buffer, &n, m_deviceType);
    NevWire::put(buffer, &n, m_serialNo);
    // The MAC goes out as six raw octets without put(), so n has to be advanced by hand.
    std::memcpy(buffer + n, m_netInfo.macAddress().octets(), 6);
    n += 6;
    NevWire::put(buffer, &n, responsePort());
    NevWire::put(buffer, &n, static_cast<uint8_t>(m_netInfo.addressMode()));
    NevWire::put(buffer, &n, m_netInfo.ipAddress().toInt());
    NevWire::put(buffer, &n, m_netInfo.subnetMask().toInt());
    NevWire::put(buffer, &n, m_netInfo.gateway().toInt());
    NevWire::put(buffer, &n, m_netInfo.dns().toInt());
    *size += n;
}

NevChangeNetworkCmd* NevChangeNetworkCmd::deserialize(ByteStream* stream)
{
    auto* cmd = new NevChangeNetworkCmd;
    NevFieldCursor in(stream, NevFieldCursor::LittleEndian);
    cmd->m_deviceType = in.get<uint8_t>();
    cmd->m_serialNo = in.get<uint16_t>();
    uint8_t mac[6] = {};
    in.bytes(mac, sizeof(mac));
    cmd->m_error = in.get<int16_t>();
    const auto mode = in.get<uint8_t>();
    const auto ip = in.get<uint32_t>();
    const auto subnet = in.get<uint32_t>();
    const auto gateway = in.get<uint32_t>();
    const auto dns = in.get<uint32_t>();
    cmd->m_netInfo = PelNetHostInfo(ip, subnet, gateway, dns, mac, mode);
    return cmd;
}
