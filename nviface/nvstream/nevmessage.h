#pragma once

// Polymorphic base of a received, decoded frame.
class NevMessage
{
public:
    virtual ~NevMessage() = default;
};
