// SPDX-License-Identifier: MIT
#include "nevcontrolmessage.h"

#include "crc16.h"
#include "pelendian.h"

void NevControlMessage::serialize(size_t* size, uint8_t* buffer) const
{
    buffer[0] = SyncByte;
    buffer[1] = m_payload->commandCode();
    size_t n = 0;
    m_payload->serialize(&n, buffer + HeaderSize);
    const uint16_t length = static_cast<uint16_t>(n);
    PelEndian::storeLE<uint16_t>(buffer + 2, length);
    // The CRC covers header and payload, so the length must already be stored in the buffer.
    const uint16_t crc = calculateCrc(buffer, static_cast<uint16_t>(HeaderSize + n));
    PelEndian::storeLE<uint16_t>(buffer + HeaderSize + n, crc);
    *size += HeaderSize + n + CrcSize;
}
