// SPDX-License-Identifier: MIT
#include "pelwavfmtdata.h"

// Reads the body of a format chunk field by field into a new record that the caller owns, while
// the writing side is empty and leaves size and buffer untouched.
void PelWavFmtData::serialize(size_t*, uint8_t*) const
{ }

PelWavFmtData* PelWavFmtData::deserialize(ByteStream* stream)
{
    auto* fmt = new PelWavFmtData;
    // Missing bytes leave zero, not the defaults: a short body is no format.
    const uint16_t compCode = stream->takeLE<uint16_t>();
    // Each read moves the stream on, so the order of these statements is the layout.
    const uint16_t numChannels = stream->takeLE<uint16_t>();
    const uint32_t sampleRate = stream->takeLE<uint32_t>();
    const uint32_t bytesPerSec = stream->takeLE<uint32_t>();
    const uint16_t blockAlign = stream->takeLE<uint16_t>();
    const uint16_t bitsPerSamp = stream->takeLE<uint16_t>();
    fmt->m_compCode = compCode;
    fmt->m_numChannels = numChannels;
    fmt->m_sampleRate = sampleRate;
    fmt->m_bytesPerSec = bytesPerSec;
    fmt->m_blockAlign = blockAlign;
    fmt->m_bitsPerSamp = bitsPerSamp;
    return fmt;
}
