// SPDX-License-Identifier: MIT
#include "nevfftsetupchunkv1.h"

#include "nevfieldcursor.h"

NevFftSetupChunkV1* NevFftSetupChunkV1::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevFftSetupChunkV1;
    chunk->readCommon(in);
    chunk->m_channel = in.get<uint8_t>();
    in.skipTo(SIZE);
    return chunk;
}
