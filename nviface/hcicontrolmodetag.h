// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Base-controller interface: control mode.
class NVIFACE_EXPORT HciControlModeTag : public NevValueTag<HciControlModeTag, uint32_t, TAG_HCI_CONTROL_MODE>
{
public:
    explicit HciControlModeTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
