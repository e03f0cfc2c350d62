// SPDX-License-Identifier: MIT
#include "neveventkeychunkv1.h"

#include "bytestream.h"

NevEventKeyChunkV1* NevEventKeyChunkV1::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevEventKeyChunkV1;
    chunk->readCommon(raw);
    chunk->m_channel = raw[16];
    return chunk;
}
