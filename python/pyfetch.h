// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <QtGlobal>

#include <string>
#include <vector>

// Recordings fetched over FTP from a recorder's Data folder into `out`: those
// named, and those whose names are stamped inside [start, end] when the
// range is given (seconds since 1970, UTC; start < 0 for none). Gives each
// file's outcome by name: "fetched", "already here" (a file of the
// recorder's size is in the folder), or the sentence of what went wrong.
// Each answer of the recorder's file service must come within the time-out.
pybind11::dict pyFetch(const std::string& address, const std::string& out, qint64 start, qint64 end,
    const std::vector<std::string>& names, bool overwrite, double timeoutSeconds);
