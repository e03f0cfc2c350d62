// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Integers in byte buffers, in the order a format fixes whatever the host's.
// Files, discovery and the command channel are little-endian; the data
// stream sends its fields most significant byte first. Placing the bytes one
// by one keeps that true on any host, and compilers turn each into a single
// load or store (and a byte swap) on either.
namespace PelEndian {

// One field of sizeof(T) bytes, most significant byte first when BigEndian.
template <typename T, bool BigEndian>
inline void store(uint8_t* dst, T value)
{
    static_assert(std::is_integral<T>::value, "integer fields only");
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        dst[i] = static_cast<uint8_t>(bits >> (8 * (BigEndian ? sizeof(T) - 1 - i : i)));
}

template <typename T, bool BigEndian>
inline T load(const uint8_t* src)
{
    static_assert(std::is_integral<T>::value, "integer fields only");
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<U>(bits | (static_cast<U>(src[i]) << (8 * (BigEndian ? sizeof(T) - 1 - i : i))));
    return static_cast<T>(bits);
}

template <typename T>
inline void storeLE(uint8_t* dst, T value)
{
    store<T, false>(dst, value);
}
template <typename T>
inline T loadLE(const uint8_t* src)
{
    return load<T, false>(src);
}
template <typename T>
inline void storeBE(uint8_t* dst, T value)
{
    store<T, true>(dst, value);
}
template <typename T>
inline T loadBE(const uint8_t* src)
{
    return load<T, true>(src);
}

// Copies `bytes` bytes of samples `width` bytes wide, each sample's bytes
// in reverse order: big-endian samples become little-endian ones and back.
// A width of 1 (or 0) copies unchanged; a trailing part sample is copied
// as it is.
PELCOMMON_EXPORT void copyReversed(uint8_t* dst, const uint8_t* src, size_t bytes, unsigned width);

} // namespace PelEndian
