// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "finitestatemachine.h"
#include "nevframeevent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Cuts '*', code, little-endian length, payload, CRC-16 frames out of the
// bytes an owner pours into its ring buffer, as both the discovery and the
// command channel send them. Frames may come in pieces or several at once;
// the owner clears outOfData after appending, dispatches until outOfData is
// set, and takes the derived processor's message whenever the machine
// reaches its end state. What a payload means is the derived class's
// business: decodePayload() is handed each payload cut.
class NVIFACE_EXPORT NevFrameCutter : public FiniteStateMachine
{
public:
    static constexpr uint8_t FrameMarker = 0x2A;
    static constexpr size_t HeaderSize = 4;
    static constexpr size_t CrcSize = 2;
    // Largest payload we accept: what fits the 1024-byte frame buffer. A
    // longer announced length cannot be one of ours, so its marker is
    // taken for noise instead of stalling every frame behind it.
    static constexpr uint16_t MaxPayloadLength = 1024 - HeaderSize - CrcSize;

    bool outOfData() const { return m_outOfData; }
    void setOutOfData(bool value) { m_outOfData = value; }
    // Forgets a frame begun but not finished, and any CRC still owed: what
    // comes next starts afresh. Datagram owners call it at each datagram,
    // since a frame never continues into the next one.
    void restart();

    void st_sync(const StateEvent* e);
    void st_readPayload(const StateEvent* e);
    void st_crc(const StateEvent* e);
    void st_endMsg(const StateEvent* e);

protected:
    NevFrameCutter();

    uint8_t frameCode() const { return m_code; }

    // Builds the message of the frame whose payload this is. False drops
    // the frame; its CRC is then skipped as it arrives.
    virtual bool decodePayload(const uint8_t* payload, size_t length) = 0;
    // Fewer bytes than the announced payload length have arrived so far.
    virtual void payloadPending(size_t buffered, uint16_t length)
    {
        (void)buffered;
        (void)length;
    }

private:
    uint8_t m_marker = 0;
    uint8_t m_code = 0;
    uint16_t m_length = 0;
    bool m_outOfData = false;
    // CRC bytes of the last frame that had not arrived when it was
    // delivered or dropped; they are skipped as they come instead of being
    // searched for a frame start.
    uint8_t m_crcOwed = 0;
    std::vector<uint8_t> m_payload;
};
