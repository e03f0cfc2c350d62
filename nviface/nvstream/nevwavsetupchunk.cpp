// SPDX-License-Identifier: MIT
#include "nevwavsetupchunk.h"

#include "bytestream.h"
#include "pelendian.h"

NevWavSetupChunk* NevWavSetupChunk::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevWavSetupChunk;
    chunk->m_typecode = raw[0];
    chunk->m_version = raw[1];
    chunk->m_sampleRate = PelEndian::loadBE<uint32_t>(raw + 4);
    chunk->m_gain = PelEndian::loadBE<uint16_t>(raw + 8);
    chunk->m_format = raw[10];
    chunk->m_channel = raw[11];
    return chunk;
}
