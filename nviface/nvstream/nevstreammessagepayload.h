// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevmessagepayload.h"

// Base of the three payloads a recorder sends on its data stream.
class NVIFACE_EXPORT NevStreamMessagePayload : public NevMessagePayload
{
public:
    ~NevStreamMessagePayload() override = default;
};
