/*
 * Decodes the fields that both spectrum setup versions share, at offsets 4 to 19.
 */
#include "nevfftsetupchunkcommon.h"

#include "nevbigendian.h"

void NevFftSetupChunkCommon::readCommon(const uint8_t* raw)
{
    // Bytes 0 and 1 are not kept, since typecode() and version() return constants.
    m_sampleRate = NevBigEndian::u32(raw + 4);
    m_numPoints = NevBigEndian::u16(raw + 8);
    m_refLevel = int16_t(NevBigEndian::u16(raw + 10));
    m_procType = NevBigEndian::u16(raw + 12);
    m_samplesBtwFfts = NevBigEndian::u16(raw + 14);
    m_accumCount = NevBigEndian::u16(raw + 16);
    m_weighting = NevBigEndian::u16(raw + 18);
}
