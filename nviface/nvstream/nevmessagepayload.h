#pragma once

// Polymorphic base of every payload a device sends on one of its channels.
class NevMessagePayload
{
public:
    virtual ~NevMessagePayload() = default;
};
