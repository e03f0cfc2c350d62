// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevvaluetag.h"

// Time at which logging starts.
class NVIFACE_EXPORT NevLogStartTimeTag : public NevValueTag<NevLogStartTimeTag, int32_t, TAG_LOG_START_TIME>
{
public:
    // The base is named without its template arguments: inside the class, the injected name stands
    // for this very specialization.
    explicit NevLogStartTimeTag(int time)
        : NevValueTag(time)
    { }

    int time() const { return m_value; }
    void setTime(int time) { m_value = time; }
};
