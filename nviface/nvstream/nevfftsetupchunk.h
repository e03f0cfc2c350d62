// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevstreammsgchunk.h"

// How the recorder computes spectra instead of sending raw samples.
class NVIFACE_EXPORT NevFftSetupChunk : public NevStreamMsgChunk
{
public:
    ~NevFftSetupChunk() override = default;
    virtual uint32_t sampleRate() const = 0;
    virtual uint16_t numPoints() const = 0;
    virtual int16_t refLevel() const = 0;
    virtual uint16_t procType() const = 0;
    virtual uint16_t samplesBtwFfts() const = 0;
    virtual uint16_t accumCount() const = 0;
    virtual uint16_t weighting() const = 0;
    // Version 0 reports 0 here, unlike version 0 event keys and device information, which report
    // channel 1.
    virtual uint8_t channel() const = 0;
};
