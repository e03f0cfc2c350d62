// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <string>

// A WAV recording read whole: samples (frames x channels, the values as
// stored), rate, the INFO fields that are there, and the start in seconds
// since 1970 (from the INFO creation time, else the logger's file name;
// None when neither tells).
pybind11::dict pyReadWav(const std::string& path);
