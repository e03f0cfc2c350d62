#pragma once

#include "nvifaceexport.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// Where the control channel's diagnostic lines go: standard output unless a
// program turns them off (a tool that prints its own results, a benchmark).
// Callers check enabled() before building a line, so a silent run costs no
// formatting.
class NVIFACE_EXPORT NevDiagnostics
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
