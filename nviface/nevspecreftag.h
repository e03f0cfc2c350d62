// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Reference level of the spectrum.
class NVIFACE_EXPORT NevSpecRefTag : public NevValueTag<NevSpecRefTag, int32_t, TAG_SPEC_REF>
{
public:
    // The value is signed here, so a negative reference keeps its sign through storage,
    // serialize() and reference().
    explicit NevSpecRefTag(int reference)
        : NevValueTag(reference)
    { }

    int reference() const { return m_value; }
    void setReference(int reference) { m_value = reference; }
};
