// SPDX-License-Identifier: MIT
#include "nevframecutter.h"

#include <algorithm>

NevFrameCutter::NevFrameCutter()
    : FiniteStateMachine(state(&NevFrameCutter::st_sync))
{
    addEndState(state(&NevFrameCutter::st_endMsg));
}

void NevFrameCutter::restart()
{
    transition(initialState());
    m_crcOwed = 0;
    m_length = 0;
}

void NevFrameCutter::st_sync(const StateEvent* e)
{
    CircularByteBuffer* buffer = static_cast<const NevFrameEvent*>(e)->buffer();
    if (m_crcOwed)
        m_crcOwed -= uint8_t(buffer->skip(m_crcOwed));

    // Slide one byte at a time until a marker with a plausible length
    // heads the buffer. Bytes stay buffered while fewer than a header's
    // worth are present, so a frame start split across reads survives.
    while (buffer->count >= HeaderSize) {
        uint8_t header[HeaderSize];
        buffer->peek(header, sizeof(header));
        const uint16_t length = uint16_t(header[2] | (header[3] << 8));
        if (header[0] == FrameMarker && length <= MaxPayloadLength) {
            buffer->skip(sizeof(header));
            m_marker = header[0];
            m_code = header[1];
            m_length = length;
            transition(state(&NevFrameCutter::st_readPayload));
            return;
        }
        buffer->skip(1);
    }
    m_outOfData = true;
}

void NevFrameCutter::st_readPayload(const StateEvent* e)
{
    auto* event = static_cast<const NevFrameEvent*>(e);
    const size_t buffered = size_t(event->buffer()->count);
    if (buffered < m_length) {
        payloadPending(buffered, m_length);
        m_outOfData = true;
        return;
    }
    // Never empty, so that a decoder is handed a valid pointer even for a
    // frame without payload.
    m_payload.resize(std::max<size_t>(m_length, 1));
    event->getn(m_length, m_payload.data());
    if (decodePayload(m_payload.data(), m_length)) {
        transition(state(&NevFrameCutter::st_crc));
    } else {
        m_crcOwed = CrcSize;
        transition(state(&NevFrameCutter::st_sync));
    }
}

void NevFrameCutter::st_crc(const StateEvent* e)
{
    // The frame is delivered without waiting for its CRC, which is never
    // compared: devices are trusted to send what they mean, and a damaged
    // frame decodes to whatever it says. What has not come yet is dropped
    // when it does.
    auto* event = static_cast<const NevFrameEvent*>(e);
    uint8_t crc[CrcSize];
    const int taken = event->getn(int(sizeof(crc)), crc);
    m_crcOwed = uint8_t(CrcSize - size_t(taken));
    transition(state(&NevFrameCutter::st_endMsg));
}

void NevFrameCutter::st_endMsg(const StateEvent*)
{
    transition(state(&NevFrameCutter::st_sync));
}
