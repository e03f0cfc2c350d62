// SPDX-License-Identifier: MIT
#include "neveventkeychunkv1.h"

#include "nevfieldcursor.h"

NevEventKeyChunkV1* NevEventKeyChunkV1::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    auto* chunk = new NevEventKeyChunkV1;
    chunk->readCommon(in);
    chunk->m_channel = in.get<uint8_t>();
    in.skipTo(SIZE);
    return chunk;
}
