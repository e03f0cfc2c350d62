// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

// The finder's list for a script: a JSON object a line per device, the same
// devices and values as the finder's --list.
// Duplicate answers are reported as Python warnings.
std::string pyDiscover(double waitSeconds, const std::vector<std::string>& targets);
