// SPDX-License-Identifier: MIT
#include "nevcontrolprocessor.h"

#include "nevdiagnostics.h"
#include "pelpeertext.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevsettimecmd.h"

void NevControlProcessor::payloadPending(size_t buffered, uint16_t length)
{
    if (NevDiagnostics::enabled())
        NevDiagnostics::out() << "STATE: readPayload OOD " << buffered << "/" << length << std::endl;
}

bool NevControlProcessor::decodePayload(const uint8_t* payload, size_t length)
{
    const uint8_t code = frameCode();
    if (NevDiagnostics::enabled()) {
        NevDiagnostics::out() << "Command Response Payload : (type " << PelPeerText::ascii(code)
                              << "): " << NevDiagnostics::hexBytes(payload, length) << std::endl;
    }

    // One stream for every payload: building one costs more than decoding.
    m_stream.reset(payload, length);
    NevControlMsgPayload* decoded = nullptr;
    switch (code) {
    case NevSetTimeCmd::Code:
        decoded = NevSetTimeCmd::deserialize(&m_stream);
        break;
    case NevJobSetupCmd::Code:
        decoded = NevJobSetupCmd::deserialize(&m_stream);
        break;
    case NevEnquireCmd::Code:
        decoded = NevEnquireCmd::deserialize(&m_stream);
        break;
    case 0x42:
    case 0x43:
        // Sent by devices unasked; their meaning is not ours to interpret.
        return false;
    default:
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Unknown Command response received! Code=" << PelPeerText::ascii(code)
                                  << std::endl;
        return false;
    }
    m_message = new NevControlMessage(decoded);
    return true;
}
