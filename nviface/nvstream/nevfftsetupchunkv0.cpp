// SPDX-License-Identifier: MIT
#include "nevfftsetupchunkv0.h"

#include "bytestream.h"

NevFftSetupChunkV0* NevFftSetupChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevFftSetupChunkV0;
    chunk->readCommon(raw);
    return chunk;
}
