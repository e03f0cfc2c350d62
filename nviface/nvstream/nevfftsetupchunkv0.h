#pragma once

#include "deserializationfactory.h"
#include "nevfftsetupchunk.h"

class ByteStream;

class NevFftSetupChunkV0 : public NevFftSetupChunk, public DeserializationFactory<NevFftSetupChunkV0>
{
public:
    static constexpr unsigned SIZE = 20;

    NevFftSetupChunkV0() = default;
    ~NevFftSetupChunkV0() override = default;

    static NevFftSetupChunkV0* deserialize(ByteStream* stream);

    // Type and version are those of the class, not the bytes received.
    uint8_t typecode() const override { return TYPE_FFT_SETUP; }
    uint8_t version() const override { return 0; }
    uint32_t sampleRate() const override { return m_sampleRate; }
    uint16_t numPoints() const override { return m_numPoints; }
    int16_t refLevel() const override { return m_refLevel; }
    uint16_t procType() const override { return m_procType; }
    uint16_t samplesBtwFfts() const override { return m_samplesBtwFfts; }
    uint16_t accumCount() const override { return m_accumCount; }
    uint16_t weighting() const override { return m_weighting; }
    // A version-0 chunk names no channel: it reports 0.
    uint8_t channel() const override { return 0; }

private:
    uint32_t m_sampleRate = 0;
    uint16_t m_numPoints = 0;
    int16_t m_refLevel = 0;
    uint16_t m_procType = 0;
    uint16_t m_samplesBtwFfts = 0;
    uint16_t m_accumCount = 0;
    uint16_t m_weighting = 0;
};
