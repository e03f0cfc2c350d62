#pragma once

#include "deserializationfactory.h"
#include "nevdeviceinfochunk.h"

class ByteStream;

class NevDeviceInfoChunkV1 : public NevDeviceInfoChunk, public DeserializationFactory<NevDeviceInfoChunkV1>
{
public:
    static constexpr unsigned SIZE = 16;

    NevDeviceInfoChunkV1() = default;
    ~NevDeviceInfoChunkV1() override = default;

    static NevDeviceInfoChunkV1* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint8_t model() const override { return m_model; }
    const uint8_t* fwVer() const override { return m_fwVer; }
    uint16_t serialNo() const override { return m_serialNo; }
    int16_t sensitivity() const override { return m_sensitivity; }
    uint8_t channel() const override { return m_channel; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint8_t m_model = 0;
    uint8_t m_fwVer[3] = {};
    uint16_t m_serialNo = 0;
    int16_t m_sensitivity = 0;
    uint8_t m_channel = 0;
};
