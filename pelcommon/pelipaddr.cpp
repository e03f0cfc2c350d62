// SPDX-License-Identifier: MIT
#include "pelipaddr.h"

// Converts an IPv4 address between four octets, one 32-bit number and dotted text, and picks a
// classful mask.
PelIpAddr::PelIpAddr(const uint8_t* octets)
{
    setAddress(octets);
}

void PelIpAddr::setAddress(const uint8_t* octets)
{
    // Widened before the shift: as a plain int, 192 << 24 would not fit.
    m_address =
        (uint32_t(octets[0]) << 24) | (uint32_t(octets[1]) << 16) | (uint32_t(octets[2]) << 8) | uint32_t(octets[3]);
}

uint8_t* PelIpAddr::toArray() const
{
    uint8_t* octets = new uint8_t[4];
    octets[0] = uint8_t(m_address >> 24);
    octets[1] = uint8_t(m_address >> 16);
    octets[2] = uint8_t(m_address >> 8);
    octets[3] = uint8_t(m_address);
    return octets;
}

std::string PelIpAddr::toString() const
{
    return std::to_string((m_address >> 24) & 0xFF) + '.' + std::to_string((m_address >> 16) & 0xFF) + '.' +
        std::to_string((m_address >> 8) & 0xFF) + '.' + std::to_string(m_address & 0xFF);
}

uint32_t PelIpAddr::defaultMask(uint8_t firstOctet)
{
    if (firstOctet < 128)
        return 0xFF000000u;
    if (firstOctet < 192)
        return 0xFFFF0000u;
    return 0xFFFFFF00u;
}
