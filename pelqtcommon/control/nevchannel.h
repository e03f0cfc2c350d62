// SPDX-License-Identifier: MIT
#pragma once

// A device's logical channels.
enum NevChannel
{
    CHANNEL_CNC = 0,
};
