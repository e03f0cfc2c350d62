#include "nevcontrolprocessor.h"

#include "nevdiagnostics.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevsettimecmd.h"

namespace {

const CircularByteBuffer* bufferOf(const StateEvent* e)
{
    return static_cast<const ControlResponseEvent*>(e)->buffer();
}

} // namespace

NevControlProcessor::NevControlProcessor()
    : FiniteStateMachine(state(&NevControlProcessor::st_sync))
{
    addEndState(state(&NevControlProcessor::st_endMsg));
}

void NevControlProcessor::st_sync(const StateEvent* e)
{
    auto* event = static_cast<const ControlResponseEvent*>(e);
    CircularByteBuffer* buffer = event->buffer();
    if (m_crcOwed)
        m_crcOwed -= uint8_t(buffer->skip(m_crcOwed));

    // Bytes before a sync byte are noise and go; a sync byte stays buffered
    // until its whole header has arrived, so a header split across reads
    // is still found.
    while (buffer->count >= NevControlMessage::HeaderSize) {
        uint8_t header[NevControlMessage::HeaderSize];
        buffer->peek(header, sizeof(header));
        if (header[0] == NevControlMessage::SyncByte) {
            buffer->skip(sizeof(header));
            m_syncByte = header[0];
            m_commandCode = header[1];
            m_payloadLength = uint16_t(header[2] | (header[3] << 8));
            transition(state(&NevControlProcessor::st_readPayload));
            return;
        }
        buffer->skip(1);
    }
    m_outOfData = true;
}

void NevControlProcessor::st_readPayload(const StateEvent* e)
{
    auto* event = static_cast<const ControlResponseEvent*>(e);
    const size_t buffered = bufferOf(e)->count;
    if (buffered < m_payloadLength) {
        if (NevDiagnostics::enabled()) {
            NevDiagnostics::out() << "STATE: readPayload OOD " << buffered << "/" << m_payloadLength
                                  << std::endl;
        }
        m_outOfData = true;
        return;
    }
    m_payload.resize(m_payloadLength);
    event->getn(m_payloadLength, m_payload.data());
    if (NevDiagnostics::enabled()) {
        NevDiagnostics::out() << "Command Response Payload : (type " << char(m_commandCode) << "): "
                              << NevDiagnostics::hexBytes(m_payload.data(), m_payload.size()) << std::endl;
    }

    // One stream for every payload: building one costs more than decoding.
    m_stream.reset(m_payload.data(), m_payload.size());
    NevControlMsgPayload* payload = nullptr;
    switch (m_commandCode) {
    case NevSetTimeCmd::Code:
        payload = NevSetTimeCmd::deserialize(&m_stream);
        break;
    case NevJobSetupCmd::Code:
        payload = NevJobSetupCmd::deserialize(&m_stream);
        break;
    case NevEnquireCmd::Code:
        payload = NevEnquireCmd::deserialize(&m_stream);
        break;
    case 0x42:
    case 0x43:
        // Sent by devices unasked; their meaning is not ours to interpret.
        m_crcOwed = NevControlMessage::CrcSize;
        transition(state(&NevControlProcessor::st_sync));
        return;
    default:
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Unknown Command response received! Code=" << char(m_commandCode)
                                  << std::endl;
        m_crcOwed = NevControlMessage::CrcSize;
        transition(state(&NevControlProcessor::st_sync));
        return;
    }
    m_message = new NevControlMessage(payload);
    transition(state(&NevControlProcessor::st_crc));
}

void NevControlProcessor::st_crc(const StateEvent* e)
{
    // The response is delivered without waiting for its CRC, which is never
    // compared; what has not come yet is dropped when it does.
    auto* event = static_cast<const ControlResponseEvent*>(e);
    uint8_t crc[NevControlMessage::CrcSize];
    const int taken = event->getn(int(sizeof(crc)), crc);
    m_crcOwed = uint8_t(NevControlMessage::CrcSize - size_t(taken));
    transition(state(&NevControlProcessor::st_endMsg));
}

void NevControlProcessor::st_endMsg(const StateEvent*)
{
    transition(state(&NevControlProcessor::st_sync));
}
