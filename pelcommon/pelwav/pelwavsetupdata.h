// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "pelwaveventdata.h"

#include <cstdint>

// The sample format of a stream: what the `fmt ` chunk of a file is made of.
class PELCOMMON_EXPORT PelWavSetupData : public PelWavEventData
{
public:
    PelWavSetupData()
        : PelWavEventData(Kind::Setup)
    { }

    uint32_t sampleRate() const { return m_sampleRate; }
    void setSampleRate(uint32_t v) { m_sampleRate = v; }
    int16_t gain() const { return m_gain; }
    void setGain(int16_t v) { m_gain = v; }
    uint8_t bitDepth() const { return m_bitDepth; }
    void setBitDepth(uint8_t v) { m_bitDepth = v; }
    bool isBigEndian() const { return m_bigEndian; }
    void setBigEndian(bool v) { m_bigEndian = v; }

    // Counts whole bytes: 24 bits give 3, while the initial depth of 0 gives 0.
    uint32_t bytesPerSample() const { return m_bitDepth / 8u; }

private:
    uint32_t m_sampleRate = 0;
    int16_t m_gain = 0;
    uint8_t m_bitDepth = 0;
    bool m_bigEndian = true;
};
