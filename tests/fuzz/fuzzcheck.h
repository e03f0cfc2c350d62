// SPDX-License-Identifier: MIT
#pragma once

// Shared by the fuzz targets: a broken promise of a decoded object fails the
// run the way a crash does, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// The decoders' diagnostic lines on standard output would cost more than
// the decoding itself.
inline void fuzzSilenceStdout()
{
    static const bool done = [] {
        std::cout.setstate(std::ios::failbit);
        return true;
    }();
    (void)done;
}
