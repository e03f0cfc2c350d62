// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Base-controller interface: epoch logging mode.
class NVIFACE_EXPORT HciEpochLogModeTag : public NevValueTag<HciEpochLogModeTag, uint32_t, TAG_HCI_EPOCH_LOG_MODE>
{
public:
    explicit HciEpochLogModeTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
