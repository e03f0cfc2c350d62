// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Byte order of the WAV samples.
class NVIFACE_EXPORT NevWavByteOrderTag : public NevValueTag<NevWavByteOrderTag, uint32_t, TAG_WAV_BYTE_ORDER>
{
public:
    // The tag's own four bytes go out little-endian from the base, whatever order this value names
    // for the samples.
    explicit NevWavByteOrderTag(unsigned int value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
};
