// SPDX-License-Identifier: MIT
#pragma once

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevfieldcursor.h"
#include "nevjobsettingstag.h"
#include "pelendian.h"

#include <type_traits>

// What every single-value tag shares: a 32-bit value (signed or unsigned as
// V says) written as length 4 and four little-endian bytes. The concrete
// classes add the accessor names their settings are known by.
template <typename Derived, typename V, JobTagKey Key>
class NevValueTag : public NevJobSettingsTag, public DeserializationFactory<Derived>
{
    static_assert(sizeof(V) == 4, "value tags carry exactly four bytes");

public:
    using ValueType = V;
    static constexpr JobTagKey tagKey = Key;
    static constexpr uint16_t valueLength = sizeof(V);

    void serialize(size_t* size, uint8_t* buffer) const override
    {
        PelEndian::storeLE<uint16_t>(buffer, valueLength);
        PelEndian::storeLE<V>(buffer + sizeof(uint16_t), m_value);
        *size += serializedSize();
    }

    size_t serializedSize() const override { return sizeof(uint16_t) + valueLength; }

    // Reads four bytes whatever length the record announced; missing bytes
    // read as zero.
    static Derived* deserialize(ByteStream* stream)
    {
        return new Derived(NevFieldCursor(stream, NevFieldCursor::LittleEndian).get<V>());
    }

protected:
    explicit NevValueTag(V value)
        : NevJobSettingsTag(Key)
        , m_value(value)
    { }

    V m_value;
};
