// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Active time within the duty cycle.
class NVIFACE_EXPORT NevDutyCycleActTag : public NevValueTag<NevDutyCycleActTag, uint32_t, TAG_DUTY_CYCLE_ACT>
{
public:
    explicit NevDutyCycleActTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
