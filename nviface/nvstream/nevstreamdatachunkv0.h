// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevstreamdatachunk.h"

#include <memory>

class ByteStream;

class NVIFACE_EXPORT NevStreamDataChunkV0 : public NevStreamDataChunk,
                                            public DeserializationFactory<NevStreamDataChunkV0>
{
public:
    static constexpr unsigned HEADER_SIZE = 12;

    NevStreamDataChunkV0();
    ~NevStreamDataChunkV0() override = default;

    // A chunk that announces more sample bytes than MAX_DATA_BYTES is
    // rejected: a line says why and the result is null. A chunk cut short
    // keeps zero for the samples that did not arrive.
    static NevStreamDataChunkV0* deserialize(ByteStream* stream);
    // The same in one allocation with its shared count, for the stream's
    // data path.
    static std::shared_ptr<const NevStreamDataChunkV0> deserializeShared(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint32_t sampleNum() const override { return m_sampleNum; }
    uint8_t numChannels() const override { return m_numChannels; }
    uint8_t bitDepth() const override { return uint8_t((m_format & FORMAT_BYTES_MASK) * 8); }
    bool isBigEndian() const override { return !(m_format & FORMAT_LITTLE_ENDIAN); }
    uint16_t numSamples() const override { return m_numSamples; }
    const uint8_t* data() const override { return m_data; }
    size_t dataSize() const override { return m_dataSize; }

    uint8_t format() const { return m_format; }

    // Sample bytes a chunk with these fields announces.
    static size_t announcedBytes(uint8_t numChannels, uint8_t format, uint16_t numSamples)
    {
        return size_t(numSamples) * numChannels * (format & FORMAT_BYTES_MASK);
    }

private:
    // False, with the stream left where it was after the header, for a
    // chunk announcing more than it may hold.
    bool read(ByteStream* stream);

    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint32_t m_sampleNum = 0;
    uint8_t m_numChannels = 0;
    uint8_t m_format = 0;
    uint16_t m_numSamples = 0;
    size_t m_dataSize = 0;
    // Held in the record itself: one allocation per chunk. Only the first
    // m_dataSize bytes are ever set or shown.
    uint8_t m_data[MAX_DATA_BYTES];
};
