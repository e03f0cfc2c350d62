// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstdint>
#include <string>

// An IPv4 address as one value whose most significant byte is the first
// dotted octet: 192.168.1.10 is 0xC0A8010A.
class PELCOMMON_EXPORT PelIpAddr
{
public:
    PelIpAddr() = default;
    explicit PelIpAddr(uint32_t address)
        : m_address(address)
    { }
    // Four octets, first dotted octet first.
    explicit PelIpAddr(const uint8_t* octets);

    void setAddress(const uint8_t* octets);
    void setAddress(uint32_t address) { m_address = address; }

    uint32_t toInt() const { return m_address; }
    // New four-byte array, first dotted octet first; the caller delete[]s it.
    uint8_t* toArray() const;

    bool operator==(const PelIpAddr& other) const { return m_address == other.m_address; }
    bool operator!=(const PelIpAddr& other) const { return m_address != other.m_address; }

    std::string toString() const;

    // Classful mask for an address starting with firstOctet.
    static uint32_t defaultMask(uint8_t firstOctet);

private:
    uint32_t m_address = 0;
};
