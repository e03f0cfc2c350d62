#pragma once

#include "deserializationfactory.h"
#include "neveventkeychunk.h"

class ByteStream;

class NevEventKeyChunkV0 : public NevEventKeyChunk, public DeserializationFactory<NevEventKeyChunkV0>
{
public:
    static constexpr unsigned SIZE = 16;

    NevEventKeyChunkV0() = default;
    ~NevEventKeyChunkV0() override = default;

    static NevEventKeyChunkV0* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint32_t timeStamp() const override { return m_timeStamp; }
    uint64_t seqNum() const override { return (uint64_t(m_seqHigh) << 32) | m_seqLow; }
    // A version-0 key names no channel: it is always channel 1.
    uint8_t channel() const override { return 1; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint32_t m_timeStamp = 0;
    uint32_t m_seqHigh = 0;
    uint32_t m_seqLow = 0;
};
