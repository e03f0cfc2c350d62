// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevcommand.h"
#include "nevcontrolmsgpayload.h"

#include <cstddef>
#include <cstdint>

// One command-channel frame: "*", code, length, payload, CRC-16. The
// message does not own its payload.
class NVIFACE_EXPORT NevControlMessage : public NevCommand
{
public:
    static constexpr uint8_t SyncByte = 0x2A;
    static constexpr size_t HeaderSize = 4;
    static constexpr size_t CrcSize = 2;

    explicit NevControlMessage(NevControlMsgPayload* payload)
        : m_payload(payload)
    { }
    ~NevControlMessage() override = default;

    NevControlMsgPayload* payload() const { return m_payload; }

    // The whole frame, from the start of buffer; adds its length to *size.
    // The buffer must hold frameSize() bytes.
    void serialize(size_t* size, uint8_t* buffer) const override;
    size_t frameSize() const { return HeaderSize + m_payload->payloadSize() + CrcSize; }

private:
    NevControlMsgPayload* m_payload;
};
