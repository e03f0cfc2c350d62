// SPDX-License-Identifier: MIT
#pragma once

// Marks what libPelQtCommon offers its callers. The library is built with
// hidden visibility, so anything without the mark stays inside it.
#define PELQTCOMMON_EXPORT __attribute__((visibility("default")))
