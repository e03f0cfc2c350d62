// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevstreammsgchunk.h"

#include <cstddef>

// A block of samples: numSamples() frames of numChannels() samples, each
// bitDepth() / 8 bytes in the device's own byte order.
class NVIFACE_EXPORT NevStreamDataChunk : public NevStreamMsgChunk
{
public:
    // Sample bytes one chunk may carry (the whole record is 1440 bytes).
    static constexpr size_t MAX_DATA_BYTES = 1428;

    // Format byte: bits 0-6 bytes per sample, bit 7 set for little-endian
    // samples. The WAV settings offer the same codes.
    static constexpr uint8_t FORMAT_LITTLE_ENDIAN = 0x80;
    static constexpr uint8_t FORMAT_BYTES_MASK = 0x7F;

    ~NevStreamDataChunk() override = default;
    virtual uint32_t sampleNum() const = 0;
    virtual uint8_t numChannels() const = 0;
    virtual uint8_t bitDepth() const = 0;
    virtual bool isBigEndian() const = 0;
    virtual uint16_t numSamples() const = 0;
    virtual const uint8_t* data() const = 0;
    // Number of sample bytes behind data().
    virtual size_t dataSize() const = 0;
};
