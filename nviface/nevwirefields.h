// SPDX-License-Identifier: MIT
#pragma once

#include "bytestream.h"
#include "pelendian.h"

#include <cstddef>
#include <cstdint>

// Little-endian field helpers for the discovery and control payloads.
namespace NevWire {

template <typename T>
inline void put(uint8_t* buffer, size_t* size, const T& value)
{
    PelEndian::storeLE<T>(buffer + *size, value);
    *size += sizeof(T);
}

// Missing bytes read as zero (the stream leaves the destination untouched).
template <typename T>
inline T get(ByteStream* stream)
{
    return stream->takeLE<T>();
}

inline void getBytes(ByteStream* stream, uint8_t* dst, size_t n)
{
    stream->take(dst, n);
}

} // namespace NevWire
