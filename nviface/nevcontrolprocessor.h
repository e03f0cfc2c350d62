// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "controlresponseevent.h"
#include "nevcontrolmessage.h"
#include "nevframecutter.h"

#include <cstdint>

// Cuts command-channel responses out of the bytes a controller pours into
// its ring buffer and decodes them by code; the processor never frees a
// message.
class NVIFACE_EXPORT NevControlProcessor : public NevFrameCutter
{
public:
    NevControlProcessor() = default;

    // The last complete response; its taker deletes the payload and then
    // the message.
    NevControlMessage* message() const { return m_message; }

protected:
    bool decodePayload(const uint8_t* payload, size_t length) override;
    void payloadPending(size_t buffered, uint16_t length) override;

private:
    NevControlMessage* m_message = nullptr;
    ByteStream m_stream {nullptr, 0};
};
