// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

// Polymorphic base of every payload a device sends on one of its channels.
class NVIFACE_EXPORT NevMessagePayload
{
public:
    virtual ~NevMessagePayload() = default;
};
