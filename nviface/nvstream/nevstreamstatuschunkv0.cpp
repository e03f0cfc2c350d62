// SPDX-License-Identifier: MIT
#include "nevstreamstatuschunkv0.h"

#include "nevfieldcursor.h"

NevStreamStatusChunkV0* NevStreamStatusChunkV0::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevStreamStatusChunkV0;
    chunk->m_typecode = in.get<uint8_t>();
    chunk->m_version = in.get<uint8_t>();
    in.skip(2);
    chunk->m_temperature = in.get<int16_t>();
    chunk->m_humidity = in.get<uint16_t>();
    chunk->m_batteryPercent = in.get<int8_t>();
    chunk->m_batteryStat = in.get<uint8_t>();
    chunk->m_dataEpoch = in.get<uint8_t>();
    const uint8_t channel = in.get<uint8_t>();
    chunk->m_channel = channel ? channel : 1;
    in.skipTo(SIZE);
    return chunk;
}
