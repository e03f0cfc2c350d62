// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// A device service, valued as its TCP port.
enum NevPort : uint16_t
{
    PORT_FTP = 21,
    PORT_STREAM = 51678,
};
