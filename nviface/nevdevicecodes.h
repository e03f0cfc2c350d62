// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The device's own one-byte codes from its enquiry response. We define no
// values: they are stored and printed as numbers.
enum NevDeviceStatus : uint8_t
{
};
enum NevBattStatus : uint8_t
{
};
enum NevLinkType : uint8_t
{
};
