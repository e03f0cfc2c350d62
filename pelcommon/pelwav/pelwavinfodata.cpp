// SPDX-License-Identifier: MIT
#include "pelwavinfodata.h"

#include <cmath>
#include <limits>

int32_t PelWavInfoData::wholeVolts(float volts)
{
    // Converting an out-of-range float to an integer is undefined, and the
    // value may come from a file.
    if (std::isnan(volts))
        return 0;
    const double v = std::trunc(static_cast<double>(volts));
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
