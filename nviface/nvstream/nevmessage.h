// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

// Polymorphic base of a received, decoded frame.
class NVIFACE_EXPORT NevMessage
{
public:
    virtual ~NevMessage() = default;
};
