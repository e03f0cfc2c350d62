#pragma once

#include "pelcommonexport.h"

#include <cstdint>
#include <string>

// Six bytes in the order they arrived on the wire; printed last byte first.
class PELCOMMON_EXPORT PelMacAddr
{
public:
    PelMacAddr();
    explicit PelMacAddr(const uint8_t* octets);

    void setOctets(const uint8_t* octets);
    const uint8_t* octets() const { return m_octets; }

    bool operator==(const PelMacAddr& other) const;
    bool operator!=(const PelMacAddr& other) const { return !(*this == other); }

    // "ab:05:04:03:02:01" for stored bytes 01 02 03 04 05 AB.
    std::string toString() const;

private:
    uint8_t m_octets[6];
};
