// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Points between two FFTs.
class NVIFACE_EXPORT NevPtsBtwFftTag : public NevValueTag<NevPtsBtwFftTag, uint32_t, TAG_PTS_BTW_FFT>
{
public:
    // A negative int passed here converts silently to a large count: -1 arrives as 4294967295, and
    // nothing here rejects it.
    explicit NevPtsBtwFftTag(unsigned int points)
        : NevValueTag(points)
    { }

    unsigned int points() const { return m_value; }
    void setPoints(unsigned int points) { m_value = points; }
};
