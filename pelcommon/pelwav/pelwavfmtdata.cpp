#include "pelwavfmtdata.h"

void PelWavFmtData::serialize(size_t*, uint8_t*) const
{
}

PelWavFmtData* PelWavFmtData::deserialize(ByteStream* stream)
{
    auto* fmt = new PelWavFmtData;
    // Missing bytes leave zero, not the defaults: a short body is no format.
    uint16_t compCode = 0, numChannels = 0, blockAlign = 0, bitsPerSamp = 0;
    uint32_t sampleRate = 0, bytesPerSec = 0;
    stream->read(reinterpret_cast<char*>(&compCode), sizeof compCode);
    stream->read(reinterpret_cast<char*>(&numChannels), sizeof numChannels);
    stream->read(reinterpret_cast<char*>(&sampleRate), sizeof sampleRate);
    stream->read(reinterpret_cast<char*>(&bytesPerSec), sizeof bytesPerSec);
    stream->read(reinterpret_cast<char*>(&blockAlign), sizeof blockAlign);
    stream->read(reinterpret_cast<char*>(&bitsPerSamp), sizeof bitsPerSamp);
    fmt->m_compCode = compCode;
    fmt->m_numChannels = numChannels;
    fmt->m_sampleRate = sampleRate;
    fmt->m_bytesPerSec = bytesPerSec;
    fmt->m_blockAlign = blockAlign;
    fmt->m_bitsPerSamp = bitsPerSamp;
    return fmt;
}
