// SPDX-License-Identifier: MIT
#pragma once

// Why the command controller did not send a command.
enum NevControlError
{
    // Not connected to the configured address.
    CTRL_ERR_NOT_CONNECTED = 0,
    // The frame would not fit the 1024-byte frame buffer.
    CTRL_ERR_COMMAND_TOO_LARGE = 1,
};
