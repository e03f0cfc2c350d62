// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Period of the duty cycle.
class NVIFACE_EXPORT NevDutyCycleTimeTag : public NevValueTag<NevDutyCycleTimeTag, uint32_t, TAG_DUTY_CYCLE_TIME>
{
public:
    explicit NevDutyCycleTimeTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
