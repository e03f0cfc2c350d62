// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevcommand.h"

#include <cstdint>

// Payload of a discovery frame. Each request names the local UDP port the
// device is to answer to.
class NVIFACE_EXPORT NevVantorCommandPayload : public NevCommandPayload
{
public:
    ~NevVantorCommandPayload() override = default;
    virtual uint8_t commandCode() const = 0;

    uint16_t responsePort() const { return m_responsePort; }
    void setResponsePort(uint16_t port) { m_responsePort = port; }

private:
    uint16_t m_responsePort = 0;
};
