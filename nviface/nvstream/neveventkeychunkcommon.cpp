/*
 * Decodes the 16 bytes both event key versions begin with.
 */
#include "neveventkeychunkcommon.h"

#include "nevbigendian.h"

void NevEventKeyChunkCommon::readCommon(const uint8_t* raw)
{
    m_typecode = raw[0];
    m_version = raw[1];
    m_timeStamp = NevBigEndian::u32(raw + 4);
    // Kept as two halves that seqNum() joins.
    m_seqHigh = NevBigEndian::u32(raw + 8);
    m_seqLow = NevBigEndian::u32(raw + 12);
}
