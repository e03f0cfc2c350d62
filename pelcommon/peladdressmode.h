// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Numbers the ways a host can get its address.
enum PelAddressMode : int
{
    ADDR_MODE_UNKNOWN = 0,
    ADDR_MODE_DHCP = 1,
    ADDR_MODE_STATIC = 2,
};
