// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "deserializationfactory.h"
#include "iserializable.h"
#include "pelwavinfodata.h"

#include <string>
#include <vector>

// The multi-channel INFO record that the logger and the merger write.
// Index 0 of every per-channel value is the host or array master, indices
// 1..N the channels. Indices beyond the record read as zero and are not
// stored.
class PELCOMMON_EXPORT PelWavInfoDataHCI : public PelWavInfoData,
                                           public ISerializable,
                                           public DeserializationFactory<PelWavInfoDataHCI>
{
public:
    explicit PelWavInfoDataHCI(uint8_t numChannels);

    std::string deviceStr(uint8_t ch) const override;
    void setDeviceType(uint8_t type, uint8_t ch) override;
    uint8_t deviceType(uint8_t ch) const;
    uint16_t serialNo(uint8_t ch) const override;
    void setSerialNo(uint16_t serial, uint8_t ch) override;
    std::string modelStr(uint8_t ch) const override;
    std::string datetimeStr() const override;
    int timestamp() const override { return m_timestamp; }
    void setTime(int t) override { m_timestamp = t; }
    std::string creatorStr() const override { return m_creator; }
    void setCreator(std::string creator) override { m_creator = std::move(creator); }
    std::string filename() const override { return m_filename; }
    void setFilename(std::string name) override { m_filename = std::move(name); }
    float voltsPk() const override { return static_cast<float>(m_voltsPk); }
    void setVoltsPk(float volts) override { m_voltsPk = wholeVolts(volts); }
    uint16_t sensitivity(uint8_t ch) const override;
    void setSensitivity(uint16_t dB, uint8_t ch) override;
    int16_t temperature(uint8_t ch) const override;
    void setTemperature(int16_t tenths, uint8_t ch) override;
    uint16_t humidity(uint8_t ch) const override;
    void setHumidity(uint16_t tenths, uint8_t ch) override;
    uint64_t seqNum() const override { return m_seqNum; }
    void setSeqNum(uint64_t seq) override { m_seqNum = seq; }
    uint8_t numChannels() const override { return m_numChannels; }
    void setNumChannels(uint8_t n) override;

    void serialize(size_t* size, uint8_t* buffer) const override;
    // Bytes that serialize() writes.
    size_t serializedSize() const;
    // This record is only ever written.
    static PelWavInfoDataHCI* deserialize(ByteStream*) { return nullptr; }

    // The texts as they go into the INFO payload, before padding.
    std::string deviceListText() const;
    std::string commentText() const;

    // A text of length n takes n + n % 4 bytes, right-aligned with blanks.
    static std::string padded(std::string text);

private:
    std::string payload() const;
    void ensureIndex(size_t n);

    std::vector<uint16_t> m_serialNos;
    std::vector<uint8_t> m_deviceTypes;
    int32_t m_timestamp = 0;
    std::string m_filename;
    std::string m_creator;
    int32_t m_voltsPk = 0;
    std::vector<uint16_t> m_sensitivities;
    std::vector<int16_t> m_temperatures;
    std::vector<uint16_t> m_humidities;
    uint64_t m_seqNum = 0;
    uint8_t m_numChannels = 0;
};
