// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

enum NevLogMode : uint16_t
{
    LOG_MODE_OFF = 0,
    LOG_MODE_ON = 1,
    LOG_MODE_EPOCH_TRIGGER = 2,
};

// The text users see for a mode; empty for a value the recorder may send
// but we have no name for.
inline const char* nevLogModeText(NevLogMode mode)
{
    switch (mode) {
    case LOG_MODE_OFF:
        return "Logging Off";
    case LOG_MODE_ON:
        return "Logging On";
    case LOG_MODE_EPOCH_TRIGGER:
        return "Epoch Trigger";
    }
    return "";
}
