// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "nevlogmode.h"

// Base-controller interface: WAV logging mode.
class NVIFACE_EXPORT HciWavLogModeTag : public NevValueTag<HciWavLogModeTag, uint32_t, TAG_HCI_WAV_LOG_MODE>
{
public:
    explicit HciWavLogModeTag(unsigned int value)
        : NevValueTag(value)
    { }
    explicit HciWavLogModeTag(NevLogMode value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
    void setValue(NevLogMode value) { m_value = value; }
};
