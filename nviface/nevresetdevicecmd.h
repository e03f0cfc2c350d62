// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevvantorcommandpayload.h"
#include "pelmacaddr.h"

// Reset device (89): the text "MAC=<mac>;PORT=<port>". The reply's first
// 21 bytes repeat the MAC part.
class NVIFACE_EXPORT NevResetDeviceCmd : public NevVantorCommandPayload,
                                         public DeserializationFactory<NevResetDeviceCmd>
{
public:
    static constexpr uint8_t Code = 89;
    static constexpr size_t ReplyTextSize = 21;

    NevResetDeviceCmd() = default;
    explicit NevResetDeviceCmd(const PelMacAddr& mac)
        : m_macAddress(mac)
    { }

    uint8_t commandCode() const override { return Code; }
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevResetDeviceCmd* deserialize(ByteStream* stream);

    // Parses "MAC=" and six hex pairs (either case), octet 5 first; pairs
    // that do not scan stay zero.
    static PelMacAddr parseMacText(const char* text);

    const PelMacAddr& macAddress() const { return m_macAddress; }
    void setMacAddress(const PelMacAddr& mac) { m_macAddress = mac; }

private:
    PelMacAddr m_macAddress;
};
