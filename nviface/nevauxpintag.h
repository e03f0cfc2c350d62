// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "auxpinfunc.h"

// Function of the auxiliary pin.
class NVIFACE_EXPORT NevAuxPinTag : public NevValueTag<NevAuxPinTag, uint32_t, TAG_AUX_PIN>
{
public:
    explicit NevAuxPinTag(unsigned int func)
        : NevValueTag(func)
    { }
    explicit NevAuxPinTag(AuxPinFunc func)
        : NevValueTag(func)
    { }

    unsigned int func() const { return m_value; }
    void setFunc(unsigned int func) { m_value = func; }
    void setFunc(AuxPinFunc func) { m_value = func; }
};
