#pragma once

#include "bytestream.h"
#include "controlresponseevent.h"
#include "finitestatemachine.h"
#include "nevcontrolmessage.h"

#include <cstdint>
#include <vector>

// Cuts command-channel responses out of the bytes a controller pours into
// its ring buffer. Responses may come in pieces or several per read. The
// owner clears outOfData after appending, dispatches until outOfData is
// set, and takes message() whenever the machine reaches its end state; the
// processor never frees a message.
class NevControlProcessor : public FiniteStateMachine
{
public:
    NevControlProcessor();

    // The last complete response; its taker deletes the payload and then
    // the message.
    NevControlMessage* message() const { return m_message; }

    bool outOfData() const { return m_outOfData; }
    void setOutOfData(bool value) { m_outOfData = value; }

    void st_sync(const StateEvent* e);
    void st_readPayload(const StateEvent* e);
    void st_crc(const StateEvent* e);
    void st_endMsg(const StateEvent* e);

private:
    NevControlMessage* m_message = nullptr;
    uint8_t m_syncByte = 0;
    uint8_t m_commandCode = 0;
    uint16_t m_payloadLength = 0;
    bool m_outOfData = false;
    // CRC bytes of the last frame that had not arrived when it was
    // delivered; they are dropped as they come instead of being searched
    // for a frame start.
    uint8_t m_crcOwed = 0;
    std::vector<uint8_t> m_payload;
    ByteStream m_stream{nullptr, 0};
};
