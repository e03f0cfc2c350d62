// SPDX-License-Identifier: MIT
#include "nevdeviceinfochunkv0.h"

#include "bytestream.h"

NevDeviceInfoChunkV0* NevDeviceInfoChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevDeviceInfoChunkV0;
    chunk->readCommon(raw);
    return chunk;
}
