// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// The one switch for the libraries' diagnostic lines: standard output unless
// a program turns them off (a tool that prints its own results, a benchmark)
// or sends them elsewhere (standard error, a test's buffer). Callers check
// enabled() before building a line, so a silent run costs no formatting.
// The Qt classes write theirs to the Qt log instead, under this same switch.
class PELCOMMON_EXPORT PelDiagnostics
{
public:
    static bool enabled();
    static void setEnabled(bool on);
    static std::ostream& out();
    // Where the lines go from now on; a program whose standard output holds
    // its results (the finder's list) sends them to standard error.
    static void setStream(std::ostream& stream);

    // Every byte as two lower-case hexadecimal digits followed by ":".
    static std::string hexBytes(const uint8_t* data, size_t length);
};
