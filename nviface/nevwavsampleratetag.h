// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "samprate.h"

// Sample rate of the WAV recording.
class NVIFACE_EXPORT NevWavSampleRateTag : public NevValueTag<NevWavSampleRateTag, uint32_t, TAG_WAV_SAMPLE_RATE>
{
public:
    // Stores the number as it is, with no check against SampRate.
    explicit NevWavSampleRateTag(unsigned int value)
        : NevValueTag(value)
    { }
    explicit NevWavSampleRateTag(SampRate value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
    // Converts implicitly to the stored 32-bit number, so value() cannot tell which overload set
    // it.
    void setValue(SampRate value) { m_value = value; }
};
