#pragma once

#include "bytestream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Little-endian field helpers for the discovery and control payloads. Our
// hosts are little-endian, so a field is its own bytes.
namespace NevWire {

template <typename T>
inline void put(uint8_t* buffer, size_t* size, const T& value)
{
    std::memcpy(buffer + *size, &value, sizeof(T));
    *size += sizeof(T);
}

// Missing bytes read as zero (the stream leaves the destination untouched).
template <typename T>
inline T get(ByteStream* stream)
{
    T value{};
    stream->read(reinterpret_cast<char*>(&value), sizeof(T));
    return value;
}

inline void getBytes(ByteStream* stream, uint8_t* dst, size_t n)
{
    stream->read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
}

} // namespace NevWire
