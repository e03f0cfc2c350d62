// SPDX-License-Identifier: MIT
#include "neveventkeychunkv0.h"

#include "nevfieldcursor.h"
#include "nevtagpool.h"

// Offers two ways to build the same key, both filled by read(): a plain heap object the caller
// must delete, or a shared one from the tag pool.
NevEventKeyChunkV0* NevEventKeyChunkV0::deserialize(ByteStream* stream)
{
    auto* chunk = new NevEventKeyChunkV0;
    chunk->read(stream);
    return chunk;
}

std::shared_ptr<const NevEventKeyChunkV0> NevEventKeyChunkV0::deserializeShared(ByteStream* stream)
{
    auto chunk = std::allocate_shared<NevEventKeyChunkV0>(NevTagPool::Allocator<NevEventKeyChunkV0>());
    chunk->read(stream);
    return chunk;
}

void NevEventKeyChunkV0::read(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    readCommon(in);
    // readCommon() has already taken all 16 bytes.
    in.skipTo(SIZE);
}
