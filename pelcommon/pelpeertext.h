// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The one rule for text that comes from a peer or a file (a recorder's
// strings, INFO fields, file names in a listing) on its way to a terminal,
// a CSV file or a window: what was sent can neither drive a terminal, break
// or forge a line of machine-readable output nor reorder what is shown
// around it. Shown escaped: C0 controls and DEL as "\x1b", C1 controls and
// the bidirectional and line-separating format characters as "\u009b",
// "\u202e"; a backslash as "\\" so that an escape is never ambiguous; bytes
// that are not UTF-8 as U+FFFD, one for each.
class PELCOMMON_EXPORT PelPeerText
{
public:
    // UTF-8 (or what claims to be) in, UTF-8 out. Reads past a NUL.
    static std::string shown(const char* data, size_t size);
    static std::string shown(const std::string& bytes);
    // Appends one code point as shown; for callers that decode themselves.
    static void append(char32_t c, std::string* out);
    // Whether c is one of the characters never shown as themselves (the
    // controls and marks above; not the backslash, which is no danger).
    static bool isHidden(char32_t c);
    // Bytes that are codes, not text (a frame's type byte, a chunk's four
    // characters): printable ASCII as itself, every other byte as "\xNN".
    static std::string ascii(const char* data, size_t size);
    static std::string ascii(uint8_t byte);
};
