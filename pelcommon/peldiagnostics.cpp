// SPDX-License-Identifier: MIT
#include "peldiagnostics.h"

#include <iostream>

namespace {
// Keeps the process-wide switch and output stream for diagnostic lines, and formats bytes as hex.
// out() hands back the stream whether or not the switch is on.
bool diagnosticsOn = true;
std::ostream* diagnosticsStream = &std::cout;
} // namespace

bool PelDiagnostics::enabled()
{
    return diagnosticsOn;
}

void PelDiagnostics::setEnabled(bool on)
{
    diagnosticsOn = on;
}

std::ostream& PelDiagnostics::out()
{
    return *diagnosticsStream;
}

void PelDiagnostics::setStream(std::ostream& stream)
{
    // Only the address is kept, so the stream must outlive its use here.
    diagnosticsStream = &stream;
}

std::string PelDiagnostics::hexBytes(const uint8_t* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
        text += ':';
    }
    return text;
}
