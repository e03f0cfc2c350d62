// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevvantorcommandpayload.h"
#include "pelnethostinfo.h"

// Change network settings (88). The reply repeats the layout with an error
// code in place of the response port: 0 accepted, anything else rejected.
class NVIFACE_EXPORT NevChangeNetworkCmd : public NevVantorCommandPayload,
                                           public DeserializationFactory<NevChangeNetworkCmd>
{
public:
    static constexpr uint8_t Code = 88;
    // 1 type + 2 serial + 6 MAC + 2 port + 1 address mode + 4 x 4 address bytes = 28, the amount
    // serialize() writes.
    static constexpr size_t RequestSize = 28;

    NevChangeNetworkCmd() = default;

    uint8_t commandCode() const override { return Code; }
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevChangeNetworkCmd* deserialize(ByteStream* stream);

    uint8_t deviceType() const { return m_deviceType; }
    void setDeviceType(const uint8_t& type) { m_deviceType = type; }
    uint16_t serialNo() const { return m_serialNo; }
    void setSerialNo(const uint16_t& serial) { m_serialNo = serial; }
    int16_t error() const { return m_error; }
    void setError(int16_t error) { m_error = error; }
    const PelNetHostInfo& netInfo() const { return m_netInfo; }
    void setNetInfo(const PelNetHostInfo& info) { m_netInfo = info; }

private:
    uint8_t m_deviceType = 0;
    uint16_t m_serialNo = 0;
    // Filled from a reply or by setError(); serialize() does not send it.
    int16_t m_error = 0;
    PelNetHostInfo m_netInfo;
};
