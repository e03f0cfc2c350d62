// SPDX-License-Identifier: MIT
#include "pelmacaddr.h"

#include <cstdio>
#include <cstring>

// Stores, compares and prints a six-byte hardware address; both constructors fill all six bytes,
// so comparing never reads unset ones.
PelMacAddr::PelMacAddr()
{
    std::memset(m_octets, 0, sizeof(m_octets));
}

PelMacAddr::PelMacAddr(const uint8_t* octets)
{
    setOctets(octets);
}

void PelMacAddr::setOctets(const uint8_t* octets)
{
    std::memcpy(m_octets, octets, sizeof(m_octets));
}

bool PelMacAddr::operator==(const PelMacAddr& other) const
{
    return std::memcmp(m_octets, other.m_octets, sizeof(m_octets)) == 0;
}

std::string PelMacAddr::toString() const
{
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", m_octets[5], m_octets[4], m_octets[3],
        m_octets[2], m_octets[1], m_octets[0]);
    return text;
}
