// SPDX-License-Identifier: MIT
#include "nevfftsetupchunkv0.h"

#include "nevfieldcursor.h"

NevFftSetupChunkV0* NevFftSetupChunkV0::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevFftSetupChunkV0;
    chunk->readCommon(in);
    in.skipTo(SIZE);
    return chunk;
}
