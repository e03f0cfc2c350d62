// SPDX-License-Identifier: MIT
#include "nevfftsetupchunkv1.h"

#include "bytestream.h"

NevFftSetupChunkV1* NevFftSetupChunkV1::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevFftSetupChunkV1;
    chunk->readCommon(raw);
    chunk->m_channel = raw[20];
    return chunk;
}
