// SPDX-License-Identifier: MIT
#include "nevstreamstatuschunkv0.h"

#include "bytestream.h"
#include "pelendian.h"

NevStreamStatusChunkV0* NevStreamStatusChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevStreamStatusChunkV0;
    chunk->m_typecode = raw[0];
    chunk->m_version = raw[1];
    chunk->m_temperature = int16_t(PelEndian::loadBE<uint16_t>(raw + 4));
    chunk->m_humidity = PelEndian::loadBE<uint16_t>(raw + 6);
    chunk->m_batteryPercent = int8_t(raw[8]);
    chunk->m_batteryStat = raw[9];
    chunk->m_dataEpoch = raw[10];
    chunk->m_channel = raw[11] ? raw[11] : 1;
    return chunk;
}
