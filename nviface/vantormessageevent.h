// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevframeevent.h"

// Hands the discovery processor's states the bytes of the owner's ring buffer.
class NVIFACE_EXPORT VantorMessageEvent : public NevFrameEvent
{
public:
    using NevFrameEvent::NevFrameEvent;
};
