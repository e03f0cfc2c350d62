// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevstreammsgchunk.h"

// How sample counts map to physical amplitude on one channel: maxCount()
// reads as maxAmplitude(), minCount() as minAmplitude(), in units().
// The four values are signed: a signed sample's lowest count is negative.
class NVIFACE_EXPORT NevAmplScalingChunk : public NevStreamMsgChunk
{
public:
    ~NevAmplScalingChunk() override = default;
    virtual uint8_t channel() const = 0;
    virtual uint8_t units() const = 0;
    virtual uint8_t bytesPerSamp() const = 0;
    virtual int32_t maxCount() const = 0;
    virtual int32_t minCount() const = 0;
    virtual int32_t maxAmplitude() const = 0;
    virtual int32_t minAmplitude() const = 0;
};
