// SPDX-License-Identifier: MIT
#include "nevamplscalingchunkv0.h"

#include "bytestream.h"
#include "pelendian.h"

NevAmplScalingChunkV0* NevAmplScalingChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevAmplScalingChunkV0;
    chunk->m_typecode = raw[0];
    chunk->m_version = raw[1];
    chunk->m_channel = raw[4] ? raw[4] : 1;
    chunk->m_units = raw[5];
    chunk->m_bytesPerSamp = raw[7];
    chunk->m_maxCount = int32_t(PelEndian::loadBE<uint32_t>(raw + 8));
    chunk->m_minCount = int32_t(PelEndian::loadBE<uint32_t>(raw + 12));
    chunk->m_maxAmplitude = int32_t(PelEndian::loadBE<uint32_t>(raw + 16));
    chunk->m_minAmplitude = int32_t(PelEndian::loadBE<uint32_t>(raw + 20));
    return chunk;
}
