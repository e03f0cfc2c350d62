// SPDX-License-Identifier: MIT
#pragma once

// A writer claims disk space 16 MiB ahead of its samples, which on the
// tmpfs tools/dev/fuzz gives the scratch folders means 16 MiB of pages zeroed for a file of a
// few bytes: most of an execution. The targets that write files refuse
// every claim here, as a file system without the call does; the writes
// that follow must then stand on their own, as they do there. These take
// the place of the C library's for the whole program: include this in the
// one source of a target only.

#include <cerrno>

#include <fcntl.h>

extern "C" int fallocate(int, int, off_t, off_t)
{
    errno = EOPNOTSUPP;
    return -1;
}

extern "C" int fallocate64(int, int, off_t, off_t)
{
    errno = EOPNOTSUPP;
    return -1;
}
