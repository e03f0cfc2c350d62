#pragma once

#include "deserializationfactory.h"
#include "nevfftsetupchunk.h"

class ByteStream;

class NevFftSetupChunkV1 : public NevFftSetupChunk, public DeserializationFactory<NevFftSetupChunkV1>
{
public:
    static constexpr unsigned SIZE = 24;

    NevFftSetupChunkV1() = default;
    ~NevFftSetupChunkV1() override = default;

    static NevFftSetupChunkV1* deserialize(ByteStream* stream);

    // Type and version are those of the class, not the bytes received.
    uint8_t typecode() const override { return TYPE_FFT_SETUP; }
    uint8_t version() const override { return 1; }
    uint32_t sampleRate() const override { return m_sampleRate; }
    uint16_t numPoints() const override { return m_numPoints; }
    int16_t refLevel() const override { return m_refLevel; }
    uint16_t procType() const override { return m_procType; }
    uint16_t samplesBtwFfts() const override { return m_samplesBtwFfts; }
    uint16_t accumCount() const override { return m_accumCount; }
    uint16_t weighting() const override { return m_weighting; }
    uint8_t channel() const override { return m_channel; }

private:
    uint32_t m_sampleRate = 0;
    uint16_t m_numPoints = 0;
    int16_t m_refLevel = 0;
    uint16_t m_procType = 0;
    uint16_t m_samplesBtwFfts = 0;
    uint16_t m_accumCount = 0;
    uint16_t m_weighting = 0;
    uint8_t m_channel = 0;
};
