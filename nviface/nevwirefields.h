// SPDX-License-Identifier: MIT
#pragma once

#include "pelendian.h"

#include <cstddef>
#include <cstdint>

// Little-endian field writers for the discovery and control payloads;
// fields are read through NevFieldCursor.
namespace NevWire {

template <typename T>
inline void put(uint8_t* buffer, size_t* size, const T& value)
{
    PelEndian::storeLE<T>(buffer + *size, value);
    *size += sizeof(T);
}

} // namespace NevWire
