// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The data stream's frame: code, sync byte 0x2A, big-endian payload length,
// payload. The code comes before the sync byte; there is no checksum.
class NVIFACE_EXPORT NevStreamFrame
{
public:
    enum Code : uint8_t
    {
        CODE_NOTIFY = 0x30,
        CODE_DATA = 0x31,
        CODE_EVENT_HEADER = 0x32,
        CODE_START = 0x33,
        CODE_STOP = 0x34,
    };
    static constexpr uint8_t SYNC = 0x2A;
    static constexpr size_t HEADER_SIZE = 4;
    static constexpr size_t MAX_PAYLOAD = 0xFFFF;

    // What the host sends to start and to stop a stream.
    static constexpr uint8_t startFrame[8] = {0x33, 0x2A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
    static constexpr uint8_t stopFrame[4] = {0x34, 0x2A, 0x00, 0x00};

    // Appends one whole frame to `out`. A payload longer than MAX_PAYLOAD
    // does not fit the length field; nothing is appended and false returned.
    static bool append(std::vector<uint8_t>& out, uint8_t code, const uint8_t* payload, size_t length);
    static std::vector<uint8_t> build(uint8_t code, const std::vector<uint8_t>& payload);
};
