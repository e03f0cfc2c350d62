// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "finitestatemachine.h"
#include "nevstreammessage.h"

#include <cstdint>
#include <memory>
#include <vector>

class ByteStream;

// Cuts stream frames out of the bytes a stream controller has received.
// The owner creates a StreamInputEvent over its ring buffer and dispatches
// until outOfData(); whenever isAtEndState(), takeMessage() hands over the
// finished message (and its payload). Frames may arrive in any number of
// pieces: the state survives between reads.
class NVIFACE_EXPORT NevStreamProcessor : public FiniteStateMachine
{
public:
    NevStreamProcessor();
    ~NevStreamProcessor() override;

    NevStreamProcessor(const NevStreamProcessor&) = delete;
    NevStreamProcessor& operator=(const NevStreamProcessor&) = delete;

    NevStreamMessage* message() const { return m_message; }
    // The caller owns the message and its payload from here on.
    NevStreamMessage* takeMessage();

    bool outOfData() const { return m_outOfData; }
    void notifyDataAvailable() { m_outOfData = false; }

    // Back to the sync search, dropping a half-read frame; for a new
    // connection, whose bytes have nothing to do with the old one's.
    void reset();

    uint8_t commandCode() const { return m_commandCode; }
    uint8_t syncByte() const { return m_syncByte; }
    uint16_t payloadLength() const { return m_payloadLength; }

    // Reads a chunk's type byte, peeks at its version byte and puts the
    // type back: the stream position is unchanged.
    static void peekChunk(ByteStream* stream, uint8_t* version, uint8_t* type);

    void st_sync(const StateEvent* e);
    void st_readPayload(const StateEvent* e);
    void st_endMsg(const StateEvent* e);

private:
    void dropMessage();

    NevStreamMessage* m_message = nullptr;
    uint8_t m_commandCode = 0;
    uint8_t m_syncByte = 0;
    uint16_t m_payloadLength = 0;
    bool m_outOfData = false;
    // The sync search has taken a code candidate and waits for the byte
    // after it; kept so that a frame split right after its code survives.
    bool m_haveCode = false;
    // Only for a payload that wraps around the ring's end.
    std::vector<uint8_t> m_payload;
    // One stream for every payload: building a std::istream costs more
    // than decoding most frames.
    std::unique_ptr<ByteStream> m_stream;
};
