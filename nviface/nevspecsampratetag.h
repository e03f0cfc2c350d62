// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "samprate.h"

// Sample rate of the spectrum processing.
class NVIFACE_EXPORT NevSpecSampRateTag : public NevValueTag<NevSpecSampRateTag, uint32_t, TAG_SPEC_SAMP_RATE>
{
public:
    // Stores the number as it is, with no check against SampRate.
    explicit NevSpecSampRateTag(unsigned int rate)
        : NevValueTag(rate)
    { }
    // The rate converts implicitly to the base's 32-bit value, so rate() returns a plain number
    // whichever constructor was used.
    explicit NevSpecSampRateTag(SampRate rate)
        : NevValueTag(rate)
    { }

    unsigned int rate() const { return m_value; }
    void setRate(unsigned int rate) { m_value = rate; }
    void setRate(SampRate rate) { m_value = rate; }
};
