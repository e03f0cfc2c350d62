// SPDX-License-Identifier: MIT
#include "nevstreamdatachunkv0.h"

#include "nevdiagnostics.h"
#include "nevfieldcursor.h"
#include "nevtagpool.h"

#include <cstring>

// Out of line, so that making a chunk leaves its sample block as it is
// rather than clearing bytes that the read then overwrites.
NevStreamDataChunkV0::NevStreamDataChunkV0() = default;

NevStreamDataChunkV0* NevStreamDataChunkV0::deserialize(ByteStream* stream)
{
    auto* chunk = new NevStreamDataChunkV0;
    if (chunk->read(stream))
        return chunk;
    delete chunk;
    return nullptr;
}

std::shared_ptr<const NevStreamDataChunkV0> NevStreamDataChunkV0::deserializeShared(ByteStream* stream)
{
    auto chunk = std::allocate_shared<NevStreamDataChunkV0>(NevTagPool::Allocator<NevStreamDataChunkV0>());
    if (chunk->read(stream))
        return chunk;
    return nullptr;
}

bool NevStreamDataChunkV0::read(ByteStream* stream)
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
        return false;
    }

    m_typecode = typecode;
    m_version = version;
    m_sampleNum = sampleNum;
    m_numChannels = numChannels;
    m_format = format;
    m_numSamples = frames;
    m_dataSize = bytes;
    // Frames lie back to back, so the whole block is read in one go.
    const size_t got = in.bytes(m_data, bytes);
    if (got < bytes) {
        // A chunk cut short holds the whole frames that came and no more:
        // made up frames of silence would pass for samples.
        const size_t frameBytes = announcedBytes(numChannels, format, 1);
        m_numSamples = uint16_t(got / frameBytes);
        m_dataSize = size_t(m_numSamples) * frameBytes;
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Stream data chunk cut short: " << got << " of " << bytes << " sample bytes, "
                                  << m_numSamples << " of " << frames << " frames kept." << std::endl;
    }
    return true;
}
