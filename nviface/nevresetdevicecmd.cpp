// SPDX-License-Identifier: MIT
#include "nevresetdevicecmd.h"

#include "nevdiagnostics.h"
#include "nevfieldcursor.h"

#include <cstdio>
#include <cstring>

void NevResetDeviceCmd::serialize(size_t* size, uint8_t* buffer) const
{
    const std::string mac = m_macAddress.toString();
    char text[64];
    // A 21-character MAC part, ";PORT=" and a five-digit port make 32 characters, well within
    // text. The count n excludes the terminating zero, so that is not sent.
    const int n = std::snprintf(text, sizeof(text), "MAC=%s;PORT=%d", mac.c_str(), int(responsePort()));
    std::memcpy(buffer, text, size_t(n));
    *size += size_t(n);
    if (NevDiagnostics::enabled())
        NevDiagnostics::out() << mac << ';' << responsePort() << std::endl;
}

PelMacAddr NevResetDeviceCmd::parseMacText(const char* text)
{
    unsigned char pairs[6] = {};
    // Scanning stops at the first mismatch, leaving later pairs zero. "MAC=01:02:03:04:05:06" puts
    // 06 in pairs[0] and 01 in pairs[5].
    std::sscanf(text, "MAC=%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", &pairs[5], &pairs[4], &pairs[3], &pairs[2],
        &pairs[1], &pairs[0]);
    return PelMacAddr(pairs);
}

NevResetDeviceCmd* NevResetDeviceCmd::deserialize(ByteStream* stream)
{
    // The extra zero byte terminates the text for sscanf().
    char text[ReplyTextSize + 1] = {};
    NevFieldCursor(stream, NevFieldCursor::LittleEndian).bytes(text, ReplyTextSize);
    const PelMacAddr mac = parseMacText(text);
    if (NevDiagnostics::enabled())
        NevDiagnostics::out() << mac.toString() << std::endl;
    return new NevResetDeviceCmd(mac);
}
