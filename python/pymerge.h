// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <QtGlobal>

#include <string>
#include <vector>

// Single-channel recordings merged into one multi-channel file per slot of
// lengthMinutes, from start to end (seconds since 1970, UTC), one channel per
// serial in that order. Gives the files written, each input's outcome
// ("merged", "short": merged as far as it goes, or the sentence that left it
// out) and the merge log; raises vantor.FileError when nothing could be
// merged or written.
pybind11::dict pyMerge(const std::vector<std::string>& files, const std::vector<int>& channels, qint64 start,
    qint64 end, int lengthMinutes, const std::string& out);
