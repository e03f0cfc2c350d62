#pragma once

#include "bytestream.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Little-endian field helpers for the discovery and control payloads. The
// bytes are placed one by one, so the wire order holds on any host; the
// compiler turns each into a single load or store on a little-endian one.
namespace NevWire {

template <typename T>
inline void putLE(uint8_t* dst, T value)
{
    static_assert(std::is_integral<T>::value, "integer fields only");
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        dst[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <typename T>
inline T getLE(const uint8_t* src)
{
    static_assert(std::is_integral<T>::value, "integer fields only");
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<U>(bits | (static_cast<U>(src[i]) << (8 * i)));
    return static_cast<T>(bits);
}

template <typename T>
inline void put(uint8_t* buffer, size_t* size, const T& value)
{
    putLE<T>(buffer + *size, value);
    *size += sizeof(T);
}

// Missing bytes read as zero (the stream leaves the destination untouched).
template <typename T>
inline T get(ByteStream* stream)
{
    uint8_t bytes[sizeof(T)] = {};
    stream->take(bytes, sizeof(T));
    return getLE<T>(bytes);
}

inline void getBytes(ByteStream* stream, uint8_t* dst, size_t n)
{
    stream->take(dst, n);
}

} // namespace NevWire
