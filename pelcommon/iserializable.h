// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>

// Everything that goes onto a wire. serialize() writes the object's bytes
// at `buffer` (the caller passes the position where the object begins and
// guarantees room) and adds the number written to *size.
class PELCOMMON_EXPORT ISerializable
{
public:
    virtual void serialize(size_t* size, uint8_t* buffer) const = 0;
    virtual ~ISerializable() = default;
};
