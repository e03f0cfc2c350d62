#pragma once

#include "deserializationfactory.h"
#include "neveventkeychunk.h"

class ByteStream;

class NevEventKeyChunkV1 : public NevEventKeyChunk, public DeserializationFactory<NevEventKeyChunkV1>
{
public:
    static constexpr unsigned SIZE = 20;

    NevEventKeyChunkV1() = default;
    ~NevEventKeyChunkV1() override = default;

    static NevEventKeyChunkV1* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint32_t timeStamp() const override { return m_timeStamp; }
    uint64_t seqNum() const override { return (uint64_t(m_seqHigh) << 32) | m_seqLow; }

    uint8_t channel() const override { return m_channel; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint32_t m_timeStamp = 0;
    uint32_t m_seqHigh = 0;
    uint32_t m_seqLow = 0;
    uint8_t m_channel = 0;
};
