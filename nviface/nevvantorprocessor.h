#pragma once

#include "finitestatemachine.h"
#include "nevvantorcommand.h"
#include "vantormessageevent.h"

#include <cstdint>

// Cuts discovery frames out of the bytes a controller pours into its ring
// buffer. Frames may come in pieces or several at once; the owner clears
// outOfData after appending, dispatches until outOfData is set, and takes
// message() whenever the machine reaches its end state.
class NevVantorProcessor : public FiniteStateMachine
{
public:
    // Largest payload we accept: what fits the 1024-byte frame buffer. A
    // longer announced length cannot be one of ours, so its marker is
    // taken for noise instead of stalling every frame behind it.
    static constexpr uint16_t MaxPayloadLength = 1024 - 6;

    NevVantorProcessor();

    // The last decoded frame; the taker deletes its payload, then the frame.
    NevVantorCommand* message() const { return m_message; }

    bool outOfData() const { return m_outOfData; }
    void setOutOfData(bool value) { m_outOfData = value; }

    void st_sync(const StateEvent* e);
    void st_readPayload(const StateEvent* e);
    void st_crc(const StateEvent* e);
    void st_endMsg(const StateEvent* e);

private:
    uint8_t m_marker = 0;
    uint8_t m_code = 0;
    uint16_t m_length = 0;
    NevVantorCommand* m_message = nullptr;
    bool m_outOfData = false;
};
