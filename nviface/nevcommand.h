// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "iserializable.h"

// Base of every whole frame (discovery and control).
class NVIFACE_EXPORT NevCommand : public ISerializable
{ };

// Base of every frame payload.
class NVIFACE_EXPORT NevCommandPayload : public ISerializable
{ };
