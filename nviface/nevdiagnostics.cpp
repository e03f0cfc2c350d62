/*
 * Keeps one on/off switch and one output stream for the whole process; output starts enabled and
 * goes to std::cout until changed.
 */
#include "nevdiagnostics.h"

#include <iostream>

namespace {
bool diagnosticsOn = true;
std::ostream* diagnosticsStream = &std::cout;
}

bool NevDiagnostics::enabled()
{
    return diagnosticsOn;
}

void NevDiagnostics::setEnabled(bool on)
{
    diagnosticsOn = on;
}

std::ostream& NevDiagnostics::out()
{
    return *diagnosticsStream;
}

void NevDiagnostics::setStream(std::ostream& stream)
{
    // Only the address is kept, so the stream must outlive its use here.
    diagnosticsStream = &stream;
}

std::string NevDiagnostics::hexBytes(const uint8_t* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Two digits and a colon per byte: 0x2A 0x05 gives "2a:05:", trailing colon included.
    text.reserve(length * 3);
    for (size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
        text += ':';
    }
    return text;
}
