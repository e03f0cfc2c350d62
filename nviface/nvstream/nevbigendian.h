#pragma once

#include "nvifaceexport.h"

#include <cstdint>

// The data stream sends its multi-byte fields most significant byte first,
// whatever the host's order.
class NVIFACE_EXPORT NevBigEndian
{
public:
    static uint16_t u16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
    static uint32_t u32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    static void put16(uint8_t* p, uint16_t v)
    {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
    static void put32(uint8_t* p, uint32_t v)
    {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    }
};
