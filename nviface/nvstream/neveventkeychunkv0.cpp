// SPDX-License-Identifier: MIT
#include "neveventkeychunkv0.h"

#include "nevfieldcursor.h"

NevEventKeyChunkV0* NevEventKeyChunkV0::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevEventKeyChunkV0;
    chunk->readCommon(in);
    in.skipTo(SIZE);
    return chunk;
}
