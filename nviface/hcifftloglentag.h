// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Base-controller interface: FFT log length.
class NVIFACE_EXPORT HciFftLogLenTag : public NevValueTag<HciFftLogLenTag, uint32_t, TAG_HCI_FFT_LOG_LEN>
{
public:
    explicit HciFftLogLenTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
