// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"
#include "nevfftproc.h"

// How the FFT results are processed.
class NVIFACE_EXPORT NevFftProcTag : public NevValueTag<NevFftProcTag, uint32_t, TAG_FFT_PROC>
{
public:
    explicit NevFftProcTag(unsigned int value)
        : NevValueTag(value)
    { }
    explicit NevFftProcTag(NevFftProc value)
        : NevValueTag(value)
    { }

    unsigned int value() const { return m_value; }
    void setValue(unsigned int value) { m_value = value; }
    void setValue(NevFftProc value) { m_value = value; }
};
