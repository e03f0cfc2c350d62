// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevframeevent.h"

// Hands the control processor's states the bytes of the owner's ring buffer.
class NVIFACE_EXPORT ControlResponseEvent : public NevFrameEvent
{
public:
    using NevFrameEvent::NevFrameEvent;
};
