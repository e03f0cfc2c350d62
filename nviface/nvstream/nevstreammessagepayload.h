#pragma once

#include "nevmessagepayload.h"

// Base of the three payloads a recorder sends on its data stream.
class NevStreamMessagePayload : public NevMessagePayload
{
public:
    ~NevStreamMessagePayload() override = default;
};
