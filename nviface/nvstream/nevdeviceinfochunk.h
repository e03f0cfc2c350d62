// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevstreammsgchunk.h"

// Which recorder produced the stream: model, firmware, serial number and
// hydrophone sensitivity, per channel.
class NVIFACE_EXPORT NevDeviceInfoChunk : public NevStreamMsgChunk
{
public:
    // The channel number by which a hub marks the array master.
    static constexpr uint8_t ARRAY_MASTER_CHANNEL = 0xFF;

    ~NevDeviceInfoChunk() override = default;
    virtual uint8_t model() const = 0;
    // The three firmware version bytes themselves.
    virtual const uint8_t* fwVer() const = 0;
    virtual uint16_t serialNo() const = 0;
    virtual int16_t sensitivity() const = 0;
    virtual uint8_t channel() const = 0;
};
