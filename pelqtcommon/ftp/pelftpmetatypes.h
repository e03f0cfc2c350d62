// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

// Registers the types that the FTP classes' signals carry (under the names
// the signals spell), so that they can cross threads, be queued and be
// recorded. Idempotent; the classes call it on construction.
namespace Pel {
PELQTCOMMON_EXPORT void registerFtpMetaTypes();
} // namespace Pel
using Pel::registerFtpMetaTypes;
