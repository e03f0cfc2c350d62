#pragma once

#include "iserializable.h"

// Base of every whole frame (discovery and control).
class NevCommand : public ISerializable
{
};

// Base of every frame payload.
class NevCommandPayload : public ISerializable
{
};
