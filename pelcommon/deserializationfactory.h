// SPDX-License-Identifier: MIT
#pragma once

#include "bytestream.h"

#include <cstddef>
#include <cstdint>

// Mix-in of every wire class T with a static T::deserialize(ByteStream*):
// decodes one block and hands the new object (owned by the caller) back.
template <typename T>
class DeserializationFactory
{
public:
    static T* create(const uint8_t* data, size_t length)
    {
        ByteStream stream(data, length);
        return T::deserialize(&stream);
    }
};
