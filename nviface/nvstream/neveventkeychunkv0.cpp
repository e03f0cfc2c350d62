// SPDX-License-Identifier: MIT
#include "neveventkeychunkv0.h"

#include "bytestream.h"

NevEventKeyChunkV0* NevEventKeyChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevEventKeyChunkV0;
    chunk->readCommon(raw);
    return chunk;
}
