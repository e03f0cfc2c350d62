// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The message type of the auxiliary pin. The recorder defines the codes; we carry them as plain 32-bit
// values and give none of them a name.
enum AuxPinMsg : uint32_t
{
};
