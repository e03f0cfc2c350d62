// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// FFTs accumulated into one result.
class NVIFACE_EXPORT NevFftAccumTag : public NevValueTag<NevFftAccumTag, uint32_t, TAG_FFT_ACCUM>
{
public:
    explicit NevFftAccumTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
