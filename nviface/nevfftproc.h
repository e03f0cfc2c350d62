// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The FFT processing mode. The recorder defines the codes; we carry them as plain 32-bit
// values and give none of them a name.
enum NevFftProc : uint32_t
{
};
