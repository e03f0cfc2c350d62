#pragma once

#include "nevframeevent.h"

// Hands the control processor's states the bytes of the owner's ring buffer.
class ControlResponseEvent : public NevFrameEvent
{
public:
    using NevFrameEvent::NevFrameEvent;
};
