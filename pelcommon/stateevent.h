// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

// What a state handler is given; each processor derives its own event that
// refers to the ring buffer the handler reads from.
class PELCOMMON_EXPORT StateEvent
{
public:
    virtual ~StateEvent() = default;
};
