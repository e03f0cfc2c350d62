// SPDX-License-Identifier: MIT
#include "neveventkeychunkcommon.h"

// Reads the leading 16 bytes both versions share; the sequence number arrives high half first.
void NevEventKeyChunkCommon::readCommon(NevFieldCursor& in)
{
    m_typecode = in.get<uint8_t>();
    m_version = in.get<uint8_t>();
    in.skip(2);
    m_timeStamp = in.get<uint32_t>();
    m_seqHigh = in.get<uint32_t>();
    m_seqLow = in.get<uint32_t>();
}
