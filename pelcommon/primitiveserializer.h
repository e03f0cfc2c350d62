// SPDX-License-Identifier: MIT
#pragma once

#include "pelendian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename T>
class PrimitiveSerializer;

// Length-prefixed byte string: a 64-bit little-endian length, then the bytes.
template <>
class PrimitiveSerializer<uint8_t*>
{
public:
    static size_t serialize_size(size_t length) { return length + sizeof(uint64_t); }

    // Writes the prefix and the bytes at dst; returns the position after them.
    static uint8_t* serialize(const uint8_t* src, size_t length, uint8_t* dst)
    {
        const uint64_t n = length;
        PelEndian::storeLE<uint64_t>(dst, n);
        if (length)
            std::memcpy(dst + sizeof(n), src, length);
        return dst + sizeof(n) + length;
    }

    // Copies the bytes that follow the prefix at src into dst; returns the
    // position just past them.
    static const uint8_t* deserialize(const uint8_t* src, uint8_t* dst)
    {
        const uint64_t n = PelEndian::loadLE<uint64_t>(src);
        if (n)
            std::memcpy(dst, src + sizeof(n), n);
        return src + sizeof(n) + n;
    }
};
