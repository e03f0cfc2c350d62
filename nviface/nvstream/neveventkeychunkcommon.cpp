// SPDX-License-Identifier: MIT
#include "neveventkeychunkcommon.h"

#include "pelendian.h"

void NevEventKeyChunkCommon::readCommon(const uint8_t* raw)
{
    m_typecode = raw[0];
    m_version = raw[1];
    m_timeStamp = PelEndian::loadBE<uint32_t>(raw + 4);
    m_seqHigh = PelEndian::loadBE<uint32_t>(raw + 8);
    m_seqLow = PelEndian::loadBE<uint32_t>(raw + 12);
}
