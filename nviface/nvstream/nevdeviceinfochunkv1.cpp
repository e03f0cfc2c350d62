// SPDX-License-Identifier: MIT
#include "nevdeviceinfochunkv1.h"

#include "bytestream.h"

NevDeviceInfoChunkV1* NevDeviceInfoChunkV1::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevDeviceInfoChunkV1;
    chunk->readCommon(raw);
    chunk->m_channel = raw[12];
    return chunk;
}
