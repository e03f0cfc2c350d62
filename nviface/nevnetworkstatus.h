// SPDX-License-Identifier: MIT
#pragma once

// Result of the last reachability check of a device.
enum NevNetworkStatus : int
{
    NetStatusOk = 0,
    NetStatusUnreachable = 1,
    NetStatusNoAddress = 2,
    NetStatusUnknown = 3,
};
