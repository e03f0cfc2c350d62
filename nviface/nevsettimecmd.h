// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevcontrolmsgpayload.h"

#include <cstdint>

// Sets the recorder's clock; the response carries the time it now keeps.
class NVIFACE_EXPORT NevSetTimeCmd : public NevControlMsgPayload, public DeserializationFactory<NevSetTimeCmd>
{
public:
    static constexpr uint8_t Code = 0x41;

    explicit NevSetTimeCmd(int time = 0)
        : m_time(time)
    { }

    uint8_t commandCode() const override { return Code; }
    // Must equal what serialize() adds to the size, so a change to the written field has to be
    // made in both places.
    size_t payloadSize() const override { return sizeof(int32_t); }
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevSetTimeCmd* deserialize(ByteStream* stream);

    int time() const { return m_time; }
    void setTime(int time) { m_time = time; }

private:
    // The fixed-width type ties the field to the four bytes on the wire, while the accessors use
    // plain int.
    int32_t m_time;
};
