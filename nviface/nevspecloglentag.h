// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Length of a spectrum log file, in minutes.
class NVIFACE_EXPORT NevSpecLogLenTag : public NevValueTag<NevSpecLogLenTag, uint32_t, TAG_SPEC_LOG_LEN>
{
public:
    explicit NevSpecLogLenTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
