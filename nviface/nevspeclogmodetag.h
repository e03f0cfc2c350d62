// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "nevlogmode.h"

// Whether and how spectra are logged.
class NVIFACE_EXPORT NevSpecLogModeTag : public NevValueTag<NevSpecLogModeTag, uint32_t, TAG_SPEC_LOG_MODE>
{
public:
    // Stores the number as it is, with no check against NevLogMode.
    explicit NevSpecLogModeTag(unsigned int value)
        : NevValueTag(value)
    { }
    // The mode converts implicitly to the base's 32-bit value, so both constructors lead to the
    // same stored form.
    explicit NevSpecLogModeTag(NevLogMode value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
    void setValue(NevLogMode value) { m_value = value; }
};
