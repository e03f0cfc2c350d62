#pragma once

#include "deserializationfactory.h"
#include "nevdeviceinfochunk.h"

class ByteStream;

class NevDeviceInfoChunkV0 : public NevDeviceInfoChunk, public DeserializationFactory<NevDeviceInfoChunkV0>
{
public:
    static constexpr unsigned SIZE = 12;

    NevDeviceInfoChunkV0() = default;
    ~NevDeviceInfoChunkV0() override = default;

    static NevDeviceInfoChunkV0* deserialize(ByteStream* stream);

    uint8_t typecode() const override { return m_typecode; }
    uint8_t version() const override { return m_version; }
    uint8_t model() const override { return m_model; }
    const uint8_t* fwVer() const override { return m_fwVer; }
    uint16_t serialNo() const override { return m_serialNo; }
    int16_t sensitivity() const override { return m_sensitivity; }
    // A version-0 chunk names no channel: it is always channel 1.
    uint8_t channel() const override { return 1; }

private:
    uint8_t m_typecode = 0;
    uint8_t m_version = 0;
    uint8_t m_model = 0;
    uint8_t m_fwVer[3] = {};
    uint16_t m_serialNo = 0;
    int16_t m_sensitivity = 0;
};
