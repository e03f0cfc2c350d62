#pragma once

#include <cstdint>

// CRC-16/ARC (reflected 0x8005, init 0, no final XOR), as used by the
// discovery and control frames.
extern const uint16_t ausCrc16Table[256];

uint16_t crcUpdate(uint8_t byte, uint16_t crc);
uint16_t calculateCrc(const uint8_t* data, uint16_t length);
