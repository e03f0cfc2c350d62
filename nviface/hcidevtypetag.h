// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Base-controller interface: device type.
class NVIFACE_EXPORT HciDevTypeTag : public NevValueTag<HciDevTypeTag, uint32_t, TAG_HCI_DEV_TYPE>
{
public:
    explicit HciDevTypeTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
