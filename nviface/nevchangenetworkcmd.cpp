// SPDX-License-Identifier: MIT
#include "nevchangenetworkcmd.h"

#include "nevwirefields.h"

void NevChangeNetworkCmd::serialize(size_t* size, uint8_t* buffer) const
{
    size_t n = 0;
    NevWire::put(buffer, &n, m_deviceType);
    NevWire::put(buffer, &n, m_serialNo);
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
    cmd->m_deviceType = NevWire::get<uint8_t>(stream);
    cmd->m_serialNo = NevWire::get<uint16_t>(stream);
    uint8_t mac[6] = {};
    NevWire::getBytes(stream, mac, sizeof(mac));
    cmd->m_error = NevWire::get<int16_t>(stream);
    const auto mode = NevWire::get<uint8_t>(stream);
    const auto ip = NevWire::get<uint32_t>(stream);
    const auto subnet = NevWire::get<uint32_t>(stream);
    const auto gateway = NevWire::get<uint32_t>(stream);
    const auto dns = NevWire::get<uint32_t>(stream);
    cmd->m_netInfo = PelNetHostInfo(ip, subnet, gateway, dns, mac, mode);
    return cmd;
}
