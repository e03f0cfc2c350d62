// SPDX-License-Identifier: MIT
#include "neveventkeychunkv1.h"

#include "nevfieldcursor.h"
#include "nevtagpool.h"

// Builds a key on the heap for the caller to delete, or in the tag pool under a shared count;
// read() fills both alike.
NevEventKeyChunkV1* NevEventKeyChunkV1::deserialize(ByteStream* stream)
{
    auto* chunk = new NevEventKeyChunkV1;
    chunk->read(stream);
    return chunk;
}

std::shared_ptr<const NevEventKeyChunkV1> NevEventKeyChunkV1::deserializeShared(ByteStream* stream)
{
    auto chunk = std::allocate_shared<NevEventKeyChunkV1>(NevTagPool::Allocator<NevEventKeyChunkV1>());
    chunk->read(stream);
    return chunk;
}

void NevEventKeyChunkV1::read(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    readCommon(in);
    // Must follow readCommon(), which leaves the cursor at offset 16.
    m_channel = in.get<uint8_t>();
    in.skipTo(SIZE);
}
