// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevcommand.h"
#include "nevvantorcommandpayload.h"

// One discovery frame: "*", code, length, payload, CRC-16. The wrapper does
// not own its payload; whoever takes a decoded frame deletes both.
class NVIFACE_EXPORT NevVantorCommand : public NevCommand
{
public:
    static constexpr uint8_t FrameMarker = 0x2A;
    static constexpr size_t HeaderSize = 4;
    static constexpr size_t CrcSize = 2;

    explicit NevVantorCommand(NevVantorCommandPayload* payload)
        : m_payload(payload)
    { }
    ~NevVantorCommand() override = default;

    // Writes the whole frame at the start of buffer; *size becomes its length.
    void serialize(size_t* size, uint8_t* buffer) const override;

    NevVantorCommandPayload* payload() const { return m_payload; }

private:
    NevVantorCommandPayload* m_payload;
};
