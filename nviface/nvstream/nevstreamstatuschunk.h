// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevstreammsgchunk.h"

// State of the recorder for one channel: climate inside the housing,
// battery and data epoch.
class NVIFACE_EXPORT NevStreamStatusChunk : public NevStreamMsgChunk
{
public:
    ~NevStreamStatusChunk() override = default;
    virtual int16_t temperature() const = 0;
    virtual uint16_t humidity() const = 0;
    virtual int8_t batteryPercent() const = 0;
    virtual uint8_t batteryStat() const = 0;
    virtual uint8_t dataEpoch() const = 0;
    virtual uint8_t channel() const = 0;
};
