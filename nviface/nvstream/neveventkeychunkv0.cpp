#include "neveventkeychunkv0.h"

#include "bytestream.h"
#include "nevbigendian.h"

NevEventKeyChunkV0* NevEventKeyChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevEventKeyChunkV0;
    chunk->m_typecode = raw[0];
    chunk->m_version = raw[1];
    chunk->m_timeStamp = NevBigEndian::u32(raw + 4);
    chunk->m_seqHigh = NevBigEndian::u32(raw + 8);
    chunk->m_seqLow = NevBigEndian::u32(raw + 12);
    return chunk;
}
