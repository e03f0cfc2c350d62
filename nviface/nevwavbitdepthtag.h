// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Bit depth of the WAV recording.
class NVIFACE_EXPORT NevWavBitDepthTag : public NevValueTag<NevWavBitDepthTag, uint32_t, TAG_WAV_BIT_DEPTH>
{
public:
    explicit NevWavBitDepthTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
