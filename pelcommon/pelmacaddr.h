// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Six bytes in the order they arrived on the wire; printed last byte first.
class PELCOMMON_EXPORT PelMacAddr
{
public:
    PelMacAddr();
    explicit PelMacAddr(const uint8_t* octets);

    void setOctets(const uint8_t* octets);
    const uint8_t* octets() const { return m_octets; }

    // The six bytes as one number, the first one highest: the key of a
    // device in hashes and maps.
    uint64_t key() const
    {
        uint64_t k = 0;
        for (uint8_t b : m_octets)
            k = (k << 8) | b;
        return k;
    }

    bool operator==(const PelMacAddr& other) const;
    bool operator!=(const PelMacAddr& other) const { return !(*this == other); }

    // "ab:05:04:03:02:01" for stored bytes 01 02 03 04 05 AB.
    std::string toString() const;

private:
    uint8_t m_octets[6];
};

template <>
struct std::hash<PelMacAddr>
{
    size_t operator()(const PelMacAddr& mac) const noexcept { return std::hash<uint64_t>()(mac.key()); }
};
