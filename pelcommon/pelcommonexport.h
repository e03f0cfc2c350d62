// SPDX-License-Identifier: MIT
#pragma once

// Marks what libPelCommon offers its callers. The library is built with hidden
// visibility, so anything without the mark stays inside it.
#define PELCOMMON_EXPORT __attribute__((visibility("default")))
