// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "deserializationfactory.h"
#include "iserializable.h"
#include "pelwavinfodata.h"

#include <string>

// The single-channel INFO record of a file recorded by a device. Channel
// arguments are ignored: there is one channel.
class PELCOMMON_EXPORT PelWavInfoDataHF : public PelWavInfoData,
                                          public ISerializable,
                                          public DeserializationFactory<PelWavInfoDataHF>
{
public:
    PelWavInfoDataHF()
        : PelWavInfoData(Kind::InfoHF)
    { }

    std::string deviceStr(uint8_t = 1) const override;
    void setDeviceType(uint8_t type, uint8_t = 1) override { m_deviceType = type; }
    uint8_t deviceType() const { return m_deviceType; }
    uint16_t serialNo(uint8_t = 1) const override { return m_serialNo; }
    void setSerialNo(uint16_t serial, uint8_t = 1) override { m_serialNo = serial; }
    std::string modelStr(uint8_t = 1) const override { return "QRz-TTT"; }
    std::string datetimeStr() const override;
    int timestamp() const override { return m_timestamp; }
    void setTime(int t) override { m_timestamp = t; }
    std::string creatorStr() const override { return m_creator; }
    void setCreator(std::string creator) override { m_creator = std::move(creator); }
    std::string filename() const override { return m_filename; }
    void setFilename(std::string name) override { m_filename = std::move(name); }
    float voltsPk() const override { return static_cast<float>(m_voltsPk); }
    void setVoltsPk(float volts) override { m_voltsPk = wholeVolts(volts); }
    uint16_t sensitivity(uint8_t = 1) const override { return m_sensitivity; }
    void setSensitivity(uint16_t dB, uint8_t = 1) override { m_sensitivity = dB; }
    int16_t temperature(uint8_t = 1) const override { return m_temperature; }
    void setTemperature(int16_t t, uint8_t = 1) override { m_temperature = t; }
    uint16_t humidity(uint8_t = 1) const override { return m_humidity; }
    void setHumidity(uint16_t h, uint8_t = 1) override { m_humidity = h; }
    uint64_t seqNum() const override { return m_seqNum; }
    void setSeqNum(uint64_t seq) override { m_seqNum = seq; }
    int maxCount() const override { return m_maxCount; }
    void setMaxCount(int count) override { m_maxCount = count; }
    uint8_t numChannels() const override { return 1; }

    // Device files are only ever read.
    void serialize(size_t* size, uint8_t* buffer) const override;
    // Never fails: what is missing or unreadable stays zero or empty.
    static PelWavInfoDataHF* deserialize(ByteStream* stream);
    // An ICRD text "YYYY-MM-DDTHH:MM:SS..." as seconds since 1970, read as
    // UTC whatever a zone suffix says; false when it is not one.
    static bool parseCreationTime(const std::string& text, int64_t* utcSeconds);

private:
    uint16_t m_serialNo = 0;
    uint8_t m_deviceType = 0;
    int32_t m_timestamp = 0;
    std::string m_creator;
    int32_t m_voltsPk = 0;
    uint16_t m_sensitivity = 0;
    int16_t m_temperature = 0;
    uint16_t m_humidity = 0;
    uint64_t m_seqNum = 0;
    int32_t m_maxCount = 0;
    std::string m_filename;
};
