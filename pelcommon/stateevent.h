#pragma once

// What a state handler is given; each processor derives its own event that
// refers to the ring buffer the handler reads from.
class StateEvent
{
public:
    virtual ~StateEvent() = default;
};
