// SPDX-License-Identifier: MIT
#include "nevnetworkenqirecmd.h"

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
    NevWire::put(buffer, &n, responsePort());
    *size += n;
}

NevNetworkEnqireCmd* NevNetworkEnqireCmd::deserialize(ByteStream* stream)
{
    const auto type = NevWire::get<uint8_t>(stream);
    const auto serial = NevWire::get<uint16_t>(stream);
    uint8_t mac[6] = {};
    NevWire::getBytes(stream, mac, sizeof(mac));
    const auto mode = NevWire::get<uint8_t>(stream);
    const auto ip = NevWire::get<uint32_t>(stream);
    const auto subnet = NevWire::get<uint32_t>(stream);
    const auto gateway = NevWire::get<uint32_t>(stream);
    const auto dns = NevWire::get<uint32_t>(stream);
    return new NevNetworkEnqireCmd(type, serial, PelNetHostInfo(ip, subnet, gateway, dns, mac, mode));
}
