// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevamplscalingchunk.h"

// Holds one channel's amplitude scaling as plain fields that deserialize() fills from the stream
// and the overridden getters hand out. There are no setters, so a chunk keeps the values it was
// read with.
class ByteStream;

// Every version is read with this layout.
class NVIFACE_EXPORT NevAmplScalingChunkV0 : public NevAmplScalingChunk,
                                             public DeserializationFactory<NevAmplScalingChunkV0>
{
public:
    // Bytes the chunk takes on the wire, including three that are skipped, not the size of the
    // object.
    static constexpr unsigned SIZE = 24;

    NevAmplScalingChunkV0() = default;
    ~NevAmplScalingChunkV0() override = default;

    // A channel number of 0 is read as 1.
    static NevAmplScalingChunkV0* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint8_t channel() const override { return m_channel; }
    uint8_t units() const override { return m_units; }
    uint8_t bytesPerSamp() const override { return m_bytesPerSamp; }
    int32_t maxCount() const override { return m_maxCount; }
    int32_t minCount() const override { return m_minCount; }
    int32_t maxAmplitude() const override { return m_maxAmplitude; }
    int32_t minAmplitude() const override { return m_minAmplitude; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    // Starts at 1 to match deserialize(), so a default-built chunk does not report channel 0
    // either.
    uint8_t m_channel = 1;
    uint8_t m_units = 0;
    uint8_t m_bytesPerSamp = 0;
    int32_t m_maxCount = 0;
    int32_t m_minCount = 0;
    int32_t m_maxAmplitude = 0;
    int32_t m_minAmplitude = 0;
};
