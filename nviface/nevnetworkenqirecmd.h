// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevvantorcommandpayload.h"
#include "pelnethostinfo.h"

// Network enquiry (87): "who is there". A request with zero serial, type
// and MAC address asks every device; the reply carries the device's
// network settings.
class NVIFACE_EXPORT NevNetworkEnqireCmd : public NevVantorCommandPayload,
                                           public DeserializationFactory<NevNetworkEnqireCmd>
{
public:
    static constexpr uint8_t Code = 87;
    // Type 1, serial 2, MAC 6 and response port 2 bytes.
    static constexpr size_t RequestSize = 11;
    // Type 1, serial 2, MAC 6, mode 1 and four 4-byte addresses.
    static constexpr size_t ReplySize = 26;

    NevNetworkEnqireCmd() = default;
    NevNetworkEnqireCmd(uint8_t deviceType, uint16_t serialNo, const PelNetHostInfo& netInfo);

    uint8_t commandCode() const override { return Code; }
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevNetworkEnqireCmd* deserialize(ByteStream* stream);

    uint8_t deviceType() const { return m_deviceType; }
    void setDeviceType(uint8_t type) { m_deviceType = type; }
    uint16_t serialNo() const { return m_serialNo; }
    void setSerialNo(uint16_t serial) { m_serialNo = serial; }
    // The reference follows later setNetInfo() calls and ends with the command.
    const PelNetHostInfo& netInfo() const { return m_netInfo; }
    void setNetInfo(const PelNetHostInfo& info) { m_netInfo = info; }

private:
    uint8_t m_deviceType = 0;
    uint16_t m_serialNo = 0;
    PelNetHostInfo m_netInfo;
};
