// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Time the duty cycle ignores.
class NVIFACE_EXPORT NevDutyCycleIgnTimeTag
    : public NevValueTag<NevDutyCycleIgnTimeTag, uint32_t, TAG_DUTY_CYCLE_IGN_TIME>
{
public:
    explicit NevDutyCycleIgnTimeTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
