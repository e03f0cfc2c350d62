// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Length of a WAV log file, in minutes.
class NVIFACE_EXPORT NevWavLogLenTag : public NevValueTag<NevWavLogLenTag, uint32_t, TAG_WAV_LOG_LEN>
{
public:
    explicit NevWavLogLenTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
