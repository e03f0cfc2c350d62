// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Base-controller interface: WAV log length.
class NVIFACE_EXPORT HciWavLogLenTag : public NevValueTag<HciWavLogLenTag, uint32_t, TAG_HCI_WAV_LOG_LEN>
{
public:
    explicit HciWavLogLenTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
