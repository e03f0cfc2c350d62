// SPDX-License-Identifier: MIT
#include "nevvantorprocessor.h"

#include "nevchangenetworkcmd.h"
#include "nevdiagnostics.h"
#include "nevnetworkenqirecmd.h"
#include "nevresetdevicecmd.h"

#include <cstdio>

bool NevVantorProcessor::decodePayload(const uint8_t* payload, size_t length)
{
    NevVantorCommandPayload* decoded = nullptr;
    switch (frameCode()) {
    case NevResetDeviceCmd::Code:
        decoded = NevResetDeviceCmd::create(payload, length);
        break;
    case NevChangeNetworkCmd::Code:
        decoded = NevChangeNetworkCmd::create(payload, length);
        break;
    case NevNetworkEnqireCmd::Code:
        decoded = NevNetworkEnqireCmd::create(payload, length);
        break;
    default:
        if (NevDiagnostics::enabled()) {
            // In hexadecimal: the byte is whatever a peer sent, and printed
            // raw it could be anything, a line end or a terminal control.
            char code[8];
            std::snprintf(code, sizeof(code), "0x%02x", unsigned(frameCode()));
            NevDiagnostics::out() << "Unknown Vantor message received! Code=" << code << std::endl;
        }
        return false;
    }
    m_message = new NevVantorCommand(decoded);
    return true;
}
