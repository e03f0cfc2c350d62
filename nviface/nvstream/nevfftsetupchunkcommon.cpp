// SPDX-License-Identifier: MIT
#include "nevfftsetupchunkcommon.h"

void NevFftSetupChunkCommon::readCommon(NevFieldCursor& in)
{
    in.skip(4); // type, version and two reserved bytes
    m_sampleRate = in.get<uint32_t>();
    m_numPoints = in.get<uint16_t>();
    m_refLevel = in.get<int16_t>();
    m_procType = in.get<uint16_t>();
    m_samplesBtwFfts = in.get<uint16_t>();
    m_accumCount = in.get<uint16_t>();
    m_weighting = in.get<uint16_t>();
}
