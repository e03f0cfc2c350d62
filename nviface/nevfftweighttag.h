#pragma once

#include "nevvaluetag.h"

// FFT weighting.
class NevFftWeightTag : public NevValueTag<NevFftWeightTag, uint32_t, TAG_FFT_WEIGHT>
{
public:
    explicit NevFftWeightTag(unsigned int value) : NevValueTag(value) {}

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
