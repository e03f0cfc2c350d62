// SPDX-License-Identifier: MIT
#include "nevsettimecmd.h"

#include "nevfieldcursor.h"
#include "nevwirefields.h"

void NevSetTimeCmd::serialize(size_t* size, uint8_t* buffer) const
{
    size_t n = 0;
    // Writes four bytes, low byte first, and adds them to *size, so what the caller has already
    // counted is kept.
    NevWire::put<int32_t>(buffer, &n, m_time);
    *size += n;
}

NevSetTimeCmd* NevSetTimeCmd::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::LittleEndian);
    return new NevSetTimeCmd(in.get<int32_t>());
}
