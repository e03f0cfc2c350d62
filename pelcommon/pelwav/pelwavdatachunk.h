// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "pelwaveventdata.h"

#include <cstdint>

// One block of interleaved sample frames. The bytes are not owned: the
// sender keeps them alive while the chunk is dispatched.
class PELCOMMON_EXPORT PelWavDataChunk : public PelWavEventData
{
public:
    PelWavDataChunk()
        : PelWavEventData(Kind::Data)
    { }

    uint32_t sampleNum() const { return m_sampleNum; }
    void setSampleNum(uint32_t v) { m_sampleNum = v; }
    uint8_t numChannels() const { return m_numChannels; }
    void setNumChannels(uint8_t v) { m_numChannels = v; }
    bool isBigEndian() const { return m_bigEndian; }
    void setBigEndian(bool v) { m_bigEndian = v; }
    uint8_t bitDepth() const { return m_bitDepth; }
    void setBitDepth(uint8_t v) { m_bitDepth = v; }
    uint16_t numSamples() const { return m_numSamples; }
    void setNumSamples(uint16_t v) { m_numSamples = v; }
    uint8_t* data() const { return m_data; }
    void setData(uint8_t* d) { m_data = d; }

    // At most 255 x 255 x 65535 bits, so it fits the 32-bit result.
    uint32_t dataSize() const { return static_cast<uint32_t>(m_bitDepth) * m_numChannels * m_numSamples / 8u; }

private:
    uint32_t m_sampleNum = 0;
    uint8_t m_numChannels = 0;
    bool m_bigEndian = false;
    uint8_t m_bitDepth = 0;
    uint16_t m_numSamples = 0;
    uint8_t* m_data = nullptr;
};
