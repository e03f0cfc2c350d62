// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevstreammsgchunk.h"

// When a block of samples was taken and where it sits in the stream.
class NVIFACE_EXPORT NevEventKeyChunk : public NevStreamMsgChunk
{
public:
    ~NevEventKeyChunk() override = default;
    virtual uint32_t timeStamp() const = 0;
    virtual uint64_t seqNum() const = 0;
    virtual uint8_t channel() const = 0;
};
