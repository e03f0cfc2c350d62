// SPDX-License-Identifier: MIT
#include "nevstreamdatachunkv0.h"

#include "bytestream.h"
#include "pelendian.h"
#include "nevdiagnostics.h"

#include <cstring>

NevStreamDataChunkV0* NevStreamDataChunkV0::deserialize(ByteStream* stream)
{
    uint8_t typecode = 0;
    uint8_t version = 0;
    uint8_t unused[2] = {};
    uint8_t sampleNum[4] = {};
    uint8_t numChannels = 0;
    uint8_t format = 0;
    uint8_t numSamples[2] = {};
    stream->read(reinterpret_cast<char*>(&typecode), 1);
    stream->read(reinterpret_cast<char*>(&version), 1);
    stream->read(reinterpret_cast<char*>(unused), 2);
    stream->read(reinterpret_cast<char*>(sampleNum), 4);
    stream->read(reinterpret_cast<char*>(&numChannels), 1);
    stream->read(reinterpret_cast<char*>(&format), 1);
    stream->read(reinterpret_cast<char*>(numSamples), 2);

    const uint16_t frames = PelEndian::loadBE<uint16_t>(numSamples);
    const size_t bytes = announcedBytes(numChannels, format, frames);
    if (bytes > MAX_DATA_BYTES) {
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Stream data chunk announces " << bytes << " sample bytes, more than the "
                                  << MAX_DATA_BYTES << " a chunk holds; chunk dropped." << std::endl;
        return nullptr;
    }

    auto* chunk = new NevStreamDataChunkV0;
    chunk->m_typecode = typecode;
    chunk->m_version = version;
    chunk->m_sampleNum = PelEndian::loadBE<uint32_t>(sampleNum);
    chunk->m_numChannels = numChannels;
    chunk->m_format = format;
    chunk->m_numSamples = frames;
    chunk->m_dataSize = bytes;
    // Frames lie back to back, so the whole block is read in one go.
    stream->read(reinterpret_cast<char*>(chunk->m_data), std::streamsize(bytes));
    const size_t got = size_t(stream->gcount());
    if (got < bytes) {
        // A chunk cut short holds the whole frames that came and no more:
        // made up frames of silence would pass for samples.
        const size_t frameBytes = announcedBytes(numChannels, format, 1);
        chunk->m_numSamples = uint16_t(got / frameBytes);
        chunk->m_dataSize = size_t(chunk->m_numSamples) * frameBytes;
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Stream data chunk cut short: " << got << " of " << bytes << " sample bytes, "
                                  << chunk->m_numSamples << " of " << frames << " frames kept." << std::endl;
    }
    return chunk;
}
