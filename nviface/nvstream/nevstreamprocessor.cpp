// SPDX-License-Identifier: MIT
#include "nevstreamprocessor.h"

#include "bytestream.h"
#include "circularbytebuffer.h"
#include "deserializationfactory.h"
#include "pelendian.h"
#include "nevdiagnostics.h"
#include "pelpeertext.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "nevstreamframe.h"
#include "nevstreamnotifypayload.h"
#include "streaminputevent.h"

NevStreamProcessor::NevStreamProcessor()
    : FiniteStateMachine(state(&NevStreamProcessor::st_sync))
    , m_stream(std::make_unique<ByteStream>(nullptr, 0))
{
    addEndState(state(&NevStreamProcessor::st_endMsg));
    m_payload.reserve(NevStreamFrame::MAX_PAYLOAD);
}

NevStreamProcessor::~NevStreamProcessor()
{
    dropMessage();
}

NevStreamMessage* NevStreamProcessor::takeMessage()
{
    NevStreamMessage* msg = m_message;
    m_message = nullptr;
    return msg;
}

void NevStreamProcessor::dropMessage()
{
    if (m_message) {
        delete m_message->payload();
        delete m_message;
        m_message = nullptr;
    }
}

void NevStreamProcessor::reset()
{
    dropMessage();
    m_haveCode = false;
    m_outOfData = false;
    transition(state(&NevStreamProcessor::st_sync));
}

void NevStreamProcessor::peekChunk(ByteStream* stream, uint8_t* version, uint8_t* type)
{
    const int t = stream->peekAt(0);
    const int v = stream->peekAt(1);
    *type = t < 0 ? 0 : uint8_t(t);
    *version = t < 0 || v < 0 ? 0 : uint8_t(v);
}

// The code of a frame is the byte just before its sync byte. We slide
// until a sync byte follows the candidate, but never give up a candidate
// for want of bytes: it may be the code of a frame whose sync byte has not
// arrived yet. A sync byte is taken only with its length behind it, so
// candidates are looked for among all but the last two bytes held, in one
// search rather than a byte at a time: after a drop or damage the stream
// may be far from its next frame.
void NevStreamProcessor::st_sync(const StateEvent* e)
{
    auto* in = static_cast<const StreamInputEvent*>(e);
    CircularByteBuffer* buf = in->buffer();
    // Where the last frame ended the next one begins: its header read
    // where it lies, without the search.
    if (!m_haveCode) {
        const uint8_t* header = buf->contiguous(NevStreamFrame::HEADER_SIZE);
        if (header && header[1] == NevStreamFrame::SYNC) {
            m_commandCode = header[0];
            m_syncByte = header[1];
            m_payloadLength = PelEndian::loadBE<uint16_t>(header + 2);
            buf->skip(NevStreamFrame::HEADER_SIZE);
            transition(state(&NevStreamProcessor::st_readPayload));
            return;
        }
        if (buf->count < 1) {
            m_outOfData = true;
            return;
        }
        in->getn(1, &m_commandCode);
        m_haveCode = true;
    }
    if (buf->count < 3) {
        m_outOfData = true;
        return;
    }
    const size_t candidates = size_t(buf->count) - 2;
    const size_t at = buf->find(NevStreamFrame::SYNC, candidates);
    if (at == CircularByteBuffer::npos) {
        // None is a sync byte: the last becomes the candidate code.
        buf->skip(candidates - 1);
        in->getn(1, &m_commandCode);
        m_syncByte = m_commandCode;
        m_outOfData = true;
        return;
    }
    if (at > 0) {
        buf->skip(at - 1);
        in->getn(1, &m_commandCode);
    }
    in->getn(1, &m_syncByte);
    uint8_t len[2] = {};
    in->getn(2, len);
    m_payloadLength = PelEndian::loadBE<uint16_t>(len);
    m_haveCode = false;
    transition(state(&NevStreamProcessor::st_readPayload));
}

void NevStreamProcessor::st_readPayload(const StateEvent* e)
{
    auto* in = static_cast<const StreamInputEvent*>(e);
    if (in->buffer()->count < m_payloadLength) {
        m_outOfData = true;
        return;
    }
    // Decoded where it lies in the ring; only a payload that wraps around
    // the ring's end is copied out first.
    CircularByteBuffer* ring = in->buffer();
    const uint8_t* bytes = ring->contiguous(m_payloadLength);
    if (bytes) {
        m_stream->reset(bytes, m_payloadLength);
    } else {
        m_payload.resize(m_payloadLength);
        in->getn(m_payloadLength, m_payload.data());
        m_stream->reset(m_payload.data(), m_payload.size());
    }

    NevStreamMessagePayload* payload = nullptr;
    bool known = true;
    switch (m_commandCode) {
    case NevStreamFrame::CODE_EVENT_HEADER:
        payload = NevStreamEventHeaderPayload::deserialize(m_stream.get());
        break;
    case NevStreamFrame::CODE_DATA:
        payload = NevStreamDataPayload::deserialize(m_stream.get());
        break;
    case NevStreamFrame::CODE_NOTIFY:
        payload = NevStreamNotifyPayload::deserialize(m_stream.get());
        break;
    default:
        known = false;
        break;
    }
    // The decoders copied what they keep: the frame's bytes can go.
    if (bytes)
        ring->skip(m_payloadLength);
    if (!known) {
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Unknown message on stream. Code=" << PelPeerText::ascii(m_commandCode)
                                  << std::endl;
        transition(state(&NevStreamProcessor::st_sync));
        return;
    }
    dropMessage(); // one the owner left behind
    m_message = new NevStreamMessage(m_commandCode, payload);
    transition(state(&NevStreamProcessor::st_endMsg));
}

void NevStreamProcessor::st_endMsg(const StateEvent*)
{
    transition(state(&NevStreamProcessor::st_sync));
}
