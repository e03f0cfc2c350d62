// SPDX-License-Identifier: MIT
#include "nevwavsetupchunk.h"

#include "nevfieldcursor.h"

NevWavSetupChunk* NevWavSetupChunk::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevWavSetupChunk;
    chunk->m_typecode = in.get<uint8_t>();
    chunk->m_version = in.get<uint8_t>();
    in.skip(2);
    chunk->m_sampleRate = in.get<uint32_t>();
    chunk->m_gain = in.get<uint16_t>();
    chunk->m_format = in.get<uint8_t>();
    chunk->m_channel = in.get<uint8_t>();
    in.skipTo(SIZE);
    return chunk;
}
