// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// How a job setup payload is laid out. Any value but these two is a setup
// that is not tag-based, which we neither send nor decode.
enum JobSetupType : uint16_t
{
    JOB_SETUP_TAG_BASED = 20,
    // What a device answers when it rejects a setup.
    JOB_SETUP_ERROR = 0xFFFF,
};
