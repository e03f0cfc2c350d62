#include "nevvantorprocessor.h"

#include "nevchangenetworkcmd.h"
#include "nevdiagnostics.h"
#include "nevnetworkenqirecmd.h"
#include "nevresetdevicecmd.h"

#include <cstdio>
#include <vector>

NevVantorProcessor::NevVantorProcessor()
    : FiniteStateMachine(state(&NevVantorProcessor::st_sync))
{
    addEndState(state(&NevVantorProcessor::st_endMsg));
}

void NevVantorProcessor::st_sync(const StateEvent* e)
{
    auto* event = static_cast<const VantorMessageEvent*>(e);
    CircularByteBuffer* buffer = event->buffer();
    // Slide one byte at a time until a marker with a plausible length
    // heads the buffer. Bytes stay buffered while fewer than a header's
    // worth are present, so a frame start split across datagrams survives.
    while (buffer->count >= NevVantorCommand::HeaderSize) {
        uint8_t header[NevVantorCommand::HeaderSize];
        buffer->peek(header, sizeof(header));
        const uint16_t length = uint16_t(header[2] | (header[3] << 8));
        if (header[0] == NevVantorCommand::FrameMarker && length <= MaxPayloadLength) {
            buffer->skip(sizeof(header));
            m_marker = header[0];
            m_code = header[1];
            m_length = length;
            transition(state(&NevVantorProcessor::st_readPayload));
            return;
        }
        buffer->skip(1);
    }
    m_outOfData = true;
}

void NevVantorProcessor::st_readPayload(const StateEvent* e)
{
    auto* event = static_cast<const VantorMessageEvent*>(e);
    if (event->buffer()->count < m_length) {
        m_outOfData = true;
        return;
    }
    std::vector<uint8_t> payload(m_length ? m_length : 1);
    event->getn(m_length, payload.data());

    NevVantorCommandPayload* decoded = nullptr;
    switch (m_code) {
    case NevResetDeviceCmd::Code:
        decoded = NevResetDeviceCmd::create(payload.data(), m_length);
        break;
    case NevChangeNetworkCmd::Code:
        decoded = NevChangeNetworkCmd::create(payload.data(), m_length);
        break;
    case NevNetworkEnqireCmd::Code:
        decoded = NevNetworkEnqireCmd::create(payload.data(), m_length);
        break;
    default:
        if (NevDiagnostics::enabled()) {
            // In hexadecimal: the byte is whatever a peer sent, and printed
            // raw it could be anything, a line end or a terminal control.
            char code[8];
            std::snprintf(code, sizeof(code), "0x%02x", unsigned(m_code));
            NevDiagnostics::out() << "Unknown Vantor message received! Code=" << code << std::endl;
        }
        transition(state(&NevVantorProcessor::st_sync));
        return;
    }
    m_message = new NevVantorCommand(decoded);
    transition(state(&NevVantorProcessor::st_crc));
}

void NevVantorProcessor::st_crc(const StateEvent* e)
{
    // The CRC is read past, never compared: devices are trusted to send
    // what they mean, and a damaged frame decodes to whatever it says.
    auto* event = static_cast<const VantorMessageEvent*>(e);
    uint8_t crc[NevVantorCommand::CrcSize];
    event->getn(int(sizeof(crc)), crc);
    transition(state(&NevVantorProcessor::st_endMsg));
}

void NevVantorProcessor::st_endMsg(const StateEvent*)
{
    transition(state(&NevVantorProcessor::st_sync));
}
