// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// FFT weighting.
class NVIFACE_EXPORT NevFftWeightTag : public NevValueTag<NevFftWeightTag, uint32_t, TAG_FFT_WEIGHT>
{
public:
    explicit NevFftWeightTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
