// SPDX-License-Identifier: MIT
#include "nevfftsetupchunkcommon.h"

#include "pelendian.h"

void NevFftSetupChunkCommon::readCommon(const uint8_t* raw)
{
    m_sampleRate = PelEndian::loadBE<uint32_t>(raw + 4);
    m_numPoints = PelEndian::loadBE<uint16_t>(raw + 8);
    m_refLevel = int16_t(PelEndian::loadBE<uint16_t>(raw + 10));
    m_procType = PelEndian::loadBE<uint16_t>(raw + 12);
    m_samplesBtwFfts = PelEndian::loadBE<uint16_t>(raw + 14);
    m_accumCount = PelEndian::loadBE<uint16_t>(raw + 16);
    m_weighting = PelEndian::loadBE<uint16_t>(raw + 18);
}
