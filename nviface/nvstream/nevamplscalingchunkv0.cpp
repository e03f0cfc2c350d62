// SPDX-License-Identifier: MIT
#include "nevamplscalingchunkv0.h"

#include "nevfieldcursor.h"

// Reads the big-endian fields in wire order into a new chunk that the caller owns; the order of
// the calls is the layout, so none may be moved.
NevAmplScalingChunkV0* NevAmplScalingChunkV0::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevAmplScalingChunkV0;
    chunk->m_typecode = in.get<uint8_t>();
    chunk->m_version = in.get<uint8_t>();
    in.skip(2);
    const uint8_t channel = in.get<uint8_t>();
    chunk->m_channel = channel ? channel : 1;
    chunk->m_units = in.get<uint8_t>();
    in.skip(1);
    chunk->m_bytesPerSamp = in.get<uint8_t>();
    chunk->m_maxCount = in.get<int32_t>();
    chunk->m_minCount = in.get<int32_t>();
    chunk->m_maxAmplitude = in.get<int32_t>();
    chunk->m_minAmplitude = in.get<int32_t>();
    // The reads and skips above already add up to 8 + 4 * 4 = 24 bytes.
    in.skipTo(SIZE);
    return chunk;
}
