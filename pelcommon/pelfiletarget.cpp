// SPDX-License-Identifier: MIT
#include "pelfiletarget.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Decides from a name's own file status whether it may be replaced, stopping at the first reason
// against it.
bool PelFileTarget::replaceable(const std::string& path, std::string* why)
{
    struct stat st = {};
    // lstat does not follow a link, so the link test below can see one.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        *why = "cannot be looked at";
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = "is a link";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "is not a regular file";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = "belongs to another user";
        return false;
    }
    return true;
}
