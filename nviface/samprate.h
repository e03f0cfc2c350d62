// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// A sample rate; the value is the rate in samples per second.
enum SampRate : uint32_t
{
    SAMP_RATE_1K = 1000,
    SAMP_RATE_2K = 2000,
    SAMP_RATE_4K = 4000,
    SAMP_RATE_8K = 8000,
    SAMP_RATE_16K = 16000,
    SAMP_RATE_32K = 32000,
    SAMP_RATE_64K = 64000,
    SAMP_RATE_128K = 128000,
    SAMP_RATE_256K = 256000,
    SAMP_RATE_512K = 512000,
};
