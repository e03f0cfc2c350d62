#pragma once

#include "nevframeevent.h"

// Hands the discovery processor's states the bytes of the owner's ring buffer.
class VantorMessageEvent : public NevFrameEvent
{
public:
    using NevFrameEvent::NevFrameEvent;
};
