#include "neveventkeychunkv1.h"

#include "bytestream.h"
#include "nevbigendian.h"

NevEventKeyChunkV1* NevEventKeyChunkV1::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevEventKeyChunkV1;
    chunk->m_typecode = raw[0];
    chunk->m_version = raw[1];
    chunk->m_timeStamp = NevBigEndian::u32(raw + 4);
    chunk->m_seqHigh = NevBigEndian::u32(raw + 8);
    chunk->m_seqLow = NevBigEndian::u32(raw + 12);
    chunk->m_channel = raw[16];
    return chunk;
}
