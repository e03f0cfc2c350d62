// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevstreammsgchunk.h"

class ByteStream;

// How the recorder samples: rate, gain and sample format of one channel.
// There is one layout for every version.
class NVIFACE_EXPORT NevWavSetupChunk : public NevStreamMsgChunk, public DeserializationFactory<NevWavSetupChunk>
{
public:
    static constexpr unsigned SIZE = 12;

    NevWavSetupChunk() = default;
    ~NevWavSetupChunk() override = default;

    static NevWavSetupChunk* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    virtual uint32_t sampleRate() const { return m_sampleRate; }
    virtual uint16_t gain() const { return m_gain; }
    // The format byte is that of the stream data chunk.
    virtual uint8_t bitDepth() const { return uint8_t((m_format & 0x7F) * 8); }
    virtual bool isBigEndian() const { return !(m_format & 0x80); }
    virtual uint8_t channel() const { return m_channel; }

    uint8_t format() const { return m_format; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_gain = 0;
    uint8_t m_format = 0;
    uint8_t m_channel = 0;
};
