// SPDX-License-Identifier: MIT
#include "simvantorframe.h"

#include "crc16.h"

QList<SimVantorFrame> SimVantorFrame::split(const QByteArray& datagram)
{
    QList<SimVantorFrame> frames;
    const auto* data = reinterpret_cast<const uint8_t*>(datagram.constData());
    const int size = datagram.size();
    int pos = 0;
    while (pos + 4 <= size) {
        if (data[pos] != Marker) {
            ++pos;
            continue;
        }
        const int length = data[pos + 2] | (data[pos + 3] << 8);
        // The two CRC bytes are not counted here, so a frame lacking them is still accepted; the
        // step below then passes the end and finishes the loop.
        if (pos + 4 + length > size) {
            // Not a whole frame from here: maybe the marker was noise.
            ++pos;
            continue;
        }
        SimVantorFrame frame;
        frame.code = data[pos + 1];
        frame.payload = datagram.mid(pos + 4, length);
        frames.append(frame);
        pos += 4 + length + 2;
    }
    return frames;
}

QByteArray SimVantorFrame::build(uint8_t code, const QByteArray& payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(static_cast<char>(Marker));
    frame.append(static_cast<char>(code));
    frame.append(static_cast<char>(payload.size() & 0xFF));
    frame.append(static_cast<char>((payload.size() >> 8) & 0xFF));
    frame.append(payload);
    const uint16_t crc =
        calculateCrc(reinterpret_cast<const uint8_t*>(frame.constData()), static_cast<uint16_t>(frame.size()));
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

uint8_t SimWireReader::u8()
{
    // The position advances even past the end.
    return m_pos < m_bytes.size() ? static_cast<uint8_t>(m_bytes.at(m_pos++)) : (m_pos++, 0);
}

uint16_t SimWireReader::u16()
{
    // Read in its own statement because C++ does not fix the order of two calls within one
    // expression.
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
}

uint32_t SimWireReader::u32()
{
    const uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
}

void SimWireReader::bytes(uint8_t* dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = u8();
}

void SimWireWriter::u16(uint16_t v)
{
    u8(static_cast<uint8_t>(v & 0xFF));
    u8(static_cast<uint8_t>(v >> 8));
}

void SimWireWriter::u32(uint32_t v)
{
    u16(static_cast<uint16_t>(v & 0xFFFF));
    u16(static_cast<uint16_t>(v >> 16));
}
