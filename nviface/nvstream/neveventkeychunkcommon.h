// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevfieldcursor.h"

#include "neveventkeychunk.h"

// What both versions of the event key carry, in their first 16 bytes;
// version 1 adds the channel after them.
class NVIFACE_EXPORT NevEventKeyChunkCommon : public NevEventKeyChunk
{
public:
    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint32_t timeStamp() const override { return m_timeStamp; }
    uint64_t seqNum() const override { return (uint64_t(m_seqHigh) << 32) | m_seqLow; }

protected:
    void readCommon(NevFieldCursor& in);

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint32_t m_timeStamp = 0;
    uint32_t m_seqHigh = 0;
    uint32_t m_seqLow = 0;
};
