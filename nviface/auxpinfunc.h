// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The function of the auxiliary pin. The recorder defines the codes; we carry them as plain 32-bit
// values and give none of them a name.
enum AuxPinFunc : uint32_t
{
};
