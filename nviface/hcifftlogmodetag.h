// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "nevlogmode.h"

// Base-controller interface: FFT logging mode.
class NVIFACE_EXPORT HciFftLogModeTag : public NevValueTag<HciFftLogModeTag, uint32_t, TAG_HCI_FFT_LOG_MODE>
{
public:
    explicit HciFftLogModeTag(unsigned int value)
        : NevValueTag(value)
    { }
    explicit HciFftLogModeTag(NevLogMode value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
    void setValue(NevLogMode value) { m_value = value; }
};
