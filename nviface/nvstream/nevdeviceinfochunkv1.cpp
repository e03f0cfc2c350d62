// SPDX-License-Identifier: MIT
#include "nevdeviceinfochunkv1.h"

#include "nevfieldcursor.h"

// Reads the shared 12 bytes, then the channel at offset 12; skipTo() passes the three bytes left.
NevDeviceInfoChunkV1* NevDeviceInfoChunkV1::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevDeviceInfoChunkV1;
    chunk->readCommon(in);
    chunk->m_channel = in.get<uint8_t>();
    in.skipTo(SIZE);
    return chunk;
}
