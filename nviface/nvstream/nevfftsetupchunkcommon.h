// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevfieldcursor.h"

#include "nevfftsetupchunk.h"

// What both versions of the spectrum setup carry, in their first 20 bytes;
// version 1 adds the channel after them.
class NVIFACE_EXPORT NevFftSetupChunkCommon : public NevFftSetupChunk
{
public:
    // The type is that of the class, not the bytes received (and so is each
    // version's version()).
    uint8_t typecode() const override { return TYPE_FFT_SETUP; }
    uint32_t sampleRate() const override { return m_sampleRate; }
    uint16_t numPoints() const override { return m_numPoints; }
    int16_t refLevel() const override { return m_refLevel; }
    uint16_t procType() const override { return m_procType; }
    uint16_t samplesBtwFfts() const override { return m_samplesBtwFfts; }
    uint16_t accumCount() const override { return m_accumCount; }
    uint16_t weighting() const override { return m_weighting; }

protected:
    void readCommon(NevFieldCursor& in);

private:
    uint32_t m_sampleRate = 0;
    uint16_t m_numPoints = 0;
    int16_t m_refLevel = 0;
    uint16_t m_procType = 0;
    uint16_t m_samplesBtwFfts = 0;
    uint16_t m_accumCount = 0;
    uint16_t m_weighting = 0;
};
