// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "deserializationfactory.h"
#include "iserializable.h"
#include "pelwaveventdata.h"

#include <cstdint>

// The 16-byte body of a `fmt ` chunk. Nothing is validated on reading:
// users of the rates guard their own divisions.
class PELCOMMON_EXPORT PelWavFmtData : public PelWavEventData,
                                       public ISerializable,
                                       public DeserializationFactory<PelWavFmtData>
{
public:
    static const size_t wireSize = 16;

    PelWavFmtData()
        : PelWavEventData(Kind::Format)
    { }

    uint16_t compCode() const { return m_compCode; }
    void setCompCode(uint16_t v) { m_compCode = v; }
    uint16_t numChannels() const { return m_numChannels; }
    void setNumChannels(uint16_t v) { m_numChannels = v; }
    uint32_t sampleRate() const { return m_sampleRate; }
    void setSampleRate(uint32_t v) { m_sampleRate = v; }
    // By the WAV format this is sampleRate times blockAlign for PCM: 48000 Hz with 4-byte frames
    // gives 192000. It is stored, not computed.
    uint32_t bytesPerSec() const { return m_bytesPerSec; }
    void setBytesPerSec(uint32_t v) { m_bytesPerSec = v; }
    uint16_t blockAlign() const { return m_blockAlign; }
    void setBlockAlign(uint16_t v) { m_blockAlign = v; }
    uint16_t bitsPerSamp() const { return m_bitsPerSamp; }
    void setBitsPerSamp(uint16_t v) { m_bitsPerSamp = v; }

    // The writer puts the chunk on disk itself.
    void serialize(size_t* size, uint8_t* buffer) const override;
    static PelWavFmtData* deserialize(ByteStream* stream);

private:
    uint16_t m_compCode = 0;
    // Only a newly built record starts as mono; deserialize overwrites this even when the body is
    // empty, giving 0 channels.
    uint16_t m_numChannels = 1;
    uint32_t m_sampleRate = 0;
    uint32_t m_bytesPerSec = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bitsPerSamp = 0;
};
