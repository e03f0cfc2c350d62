// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstdint>

// CRC-16/ARC (reflected 0x8005, init 0, no final XOR), as used by the
// discovery and control frames. The symbols live in our namespace, so that
// a program linking another CRC routine of the same name does not get
// ours; the names are usable unqualified as before.
namespace Pel {

PELCOMMON_EXPORT extern const uint16_t ausCrc16Table[256];

PELCOMMON_EXPORT uint16_t crcUpdate(uint8_t byte, uint16_t crc);
PELCOMMON_EXPORT uint16_t calculateCrc(const uint8_t* data, uint16_t length);

} // namespace Pel

using Pel::ausCrc16Table;
using Pel::calculateCrc;
using Pel::crcUpdate;
