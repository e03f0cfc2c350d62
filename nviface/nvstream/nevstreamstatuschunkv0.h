// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevstreamstatuschunk.h"

class ByteStream;

// Every version is read with this layout.
class NVIFACE_EXPORT NevStreamStatusChunkV0 : public NevStreamStatusChunk,
                                              public DeserializationFactory<NevStreamStatusChunkV0>
{
public:
    // Bytes one chunk takes from the stream, not just those with a field here. A smaller value
    // would make the header parser look for the next chunk inside this one.
    static constexpr unsigned SIZE = 24;

    NevStreamStatusChunkV0() = default;
    ~NevStreamStatusChunkV0() override = default;

    // A channel number of 0 is read as 1.
    static NevStreamStatusChunkV0* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    int16_t temperature() const override { return m_temperature; }
    uint16_t humidity() const override { return m_humidity; }
    // Signed, so a byte of 0xFF reads as -1.
    int8_t batteryPercent() const override { return m_batteryPercent; }
    uint8_t batteryStat() const override { return m_batteryStat; }
    uint8_t dataEpoch() const override { return m_dataEpoch; }
    uint8_t channel() const override { return m_channel; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    int16_t m_temperature = 0;
    uint16_t m_humidity = 0;
    int8_t m_batteryPercent = 0;
    uint8_t m_batteryStat = 0;
    uint8_t m_dataEpoch = 0;
    // Starts at 1 so that a default object, like a parsed one, does not report channel 0.
    uint8_t m_channel = 1;
};
