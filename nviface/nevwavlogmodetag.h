// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "nevlogmode.h"

// Whether and how WAV data is logged.
class NVIFACE_EXPORT NevWavLogModeTag : public NevValueTag<NevWavLogModeTag, uint32_t, TAG_WAV_LOG_MODE>
{
public:
    // Stores the number as it is, with no check against NevLogMode.
    explicit NevWavLogModeTag(unsigned int value)
        : NevValueTag(value)
    { }
    explicit NevWavLogModeTag(NevLogMode value)
        : NevValueTag(value)
    { }

    // Returns a plain number even when the tag was built or set from a NevLogMode, which converts
    // implicitly on storing.
    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
    void setValue(NevLogMode value) { m_value = value; }
};
