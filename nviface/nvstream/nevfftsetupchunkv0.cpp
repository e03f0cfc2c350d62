#include "nevfftsetupchunkv0.h"

#include "bytestream.h"
#include "nevbigendian.h"

NevFftSetupChunkV0* NevFftSetupChunkV0::deserialize(ByteStream* stream)
{
    uint8_t raw[SIZE] = {};
    stream->read(reinterpret_cast<char*>(raw), SIZE);
    auto* chunk = new NevFftSetupChunkV0;
    chunk->m_sampleRate = NevBigEndian::u32(raw + 4);
    chunk->m_numPoints = NevBigEndian::u16(raw + 8);
    chunk->m_refLevel = int16_t(NevBigEndian::u16(raw + 10));
    chunk->m_procType = NevBigEndian::u16(raw + 12);
    chunk->m_samplesBtwFfts = NevBigEndian::u16(raw + 14);
    chunk->m_accumCount = NevBigEndian::u16(raw + 16);
    chunk->m_weighting = NevBigEndian::u16(raw + 18);
    return chunk;
}
