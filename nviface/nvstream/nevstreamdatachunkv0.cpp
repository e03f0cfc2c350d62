// SPDX-License-Identifier: MIT
#include "nevstreamdatachunkv0.h"

#include "nevdiagnostics.h"
#include "nevfieldcursor.h"

#include <cstring>

NevStreamDataChunkV0* NevStreamDataChunkV0::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::BigEndian);
    const auto typecode = in.get<uint8_t>();
    const auto version = in.get<uint8_t>();
    in.skip(2);
    const auto sampleNum = in.get<uint32_t>();
    const auto numChannels = in.get<uint8_t>();
    const auto format = in.get<uint8_t>();
    const auto frames = in.get<uint16_t>();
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
    chunk->m_sampleNum = sampleNum;
    chunk->m_numChannels = numChannels;
    chunk->m_format = format;
    chunk->m_numSamples = frames;
    chunk->m_dataSize = bytes;
    // Frames lie back to back, so the whole block is read in one go.
    const size_t got = in.bytes(chunk->m_data, bytes);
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
