// SPDX-License-Identifier: MIT
#include "nevvantorcommand.h"

#include "crc16.h"
#include "pelendian.h"

// Builds the frame front to back, since the CRC covers header and payload and needs the length in
// place: a 4-byte payload gives a CRC over 8 bytes, stored at offset 8.
void NevVantorCommand::serialize(size_t* size, uint8_t* buffer) const
{
    buffer[0] = FrameMarker;
    buffer[1] = m_payload ? m_payload->commandCode() : 0;
    size_t n = 0;
    if (m_payload)
        m_payload->serialize(&n, buffer + HeaderSize);
    const uint16_t length = static_cast<uint16_t>(n);
    PelEndian::storeLE<uint16_t>(buffer + 2, length);
    *size += n + HeaderSize;
    const uint16_t crc = calculateCrc(buffer, static_cast<uint16_t>(n + HeaderSize));
    PelEndian::storeLE<uint16_t>(buffer + HeaderSize + n, crc);
    *size += CrcSize;
}
