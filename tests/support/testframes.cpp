// SPDX-License-Identifier: MIT
#include "testframes.h"

#include "crc16.h"

namespace TestFrames {

// Appends header, payload and CRC, with length and CRC low byte first: 300 payload bytes give 2C
// 01. The CRC covers everything before it, header included.
QByteArray frame(uint8_t code, const QByteArray& payload)
{
    QByteArray f;
    f.append(char(0x2A));
    f.append(char(code));
    f.append(char(payload.size() & 0xFF));
    f.append(char((payload.size() >> 8) & 0xFF));
    f.append(payload);
    const uint16_t crc = calculateCrc(reinterpret_cast<const uint8_t*>(f.constData()), uint16_t(f.size()));
    f.append(char(crc & 0xFF));
    f.append(char(crc >> 8));
    return f;
}

} // namespace TestFrames
