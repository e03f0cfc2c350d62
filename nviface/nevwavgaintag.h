// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Gain of the WAV recording, in dB.
class NVIFACE_EXPORT NevWavGainTag : public NevValueTag<NevWavGainTag, uint32_t, TAG_WAV_GAIN>
{
public:
    explicit NevWavGainTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
