// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <string>

// Where a program may put a file it makes in a user's folder. A name there
// may have been planted by someone else: a link to a file elsewhere, a FIFO
// whose reader gets what we write, a device. What is made new is made with
// O_EXCL, which refuses any name already taken, links included; what is
// replaced is written under a temporary name and renamed over the old one,
// which must be a regular file of this user.
class PELCOMMON_EXPORT PelFileTarget
{
public:
    // Nothing is at path, or a regular file (not a link) this user owns.
    // Otherwise false with *why the end of a sentence that starts with the
    // file's name: "is a link", "is not a regular file", "belongs to
    // another user".
    static bool replaceable(const std::string& path, std::string* why);
};
