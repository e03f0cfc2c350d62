// SPDX-License-Identifier: MIT
#include "nevdeviceinfochunkv0.h"

#include "nevfieldcursor.h"

// Reads a 12-byte chunk wholly through readCommon() and returns it to the caller, who owns it.
NevDeviceInfoChunkV0* NevDeviceInfoChunkV0::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevDeviceInfoChunkV0;
    chunk->readCommon(in);
    in.skipTo(SIZE);
    return chunk;
}
