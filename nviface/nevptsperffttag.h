// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Points per FFT.
class NVIFACE_EXPORT NevPtsPerFftTag : public NevValueTag<NevPtsPerFftTag, uint32_t, TAG_PTS_PER_FFT>
{
public:
    // The uint32_t value type also makes the registry row unsigned, so counts above 2147483647 are
    // printed as positive numbers.
    explicit NevPtsPerFftTag(unsigned int points)
        : NevValueTag(points)
    { }

    unsigned int points() const { return m_value; }
    void setPoints(unsigned int points) { m_value = points; }
};
