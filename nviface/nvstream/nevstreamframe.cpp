// SPDX-License-Identifier: MIT
#include "nevstreamframe.h"

#include "pelendian.h"

#include <cstring>

constexpr uint8_t NevStreamFrame::startFrame[8];
constexpr uint8_t NevStreamFrame::stopFrame[4];

bool NevStreamFrame::append(std::vector<uint8_t>& out, uint8_t code, const uint8_t* payload, size_t length)
{
    if (length > MAX_PAYLOAD)
        return false;
    const size_t at = out.size();
    out.resize(at + HEADER_SIZE + length);
    out[at] = code;
    out[at + 1] = SYNC;
    PelEndian::storeBE<uint16_t>(&out[at + 2], uint16_t(length));
    if (length)
        std::memcpy(&out[at + HEADER_SIZE], payload, length);
    return true;
}

std::vector<uint8_t> NevStreamFrame::build(uint8_t code, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out;
    // A payload that is too long leaves the result empty.
    append(out, code, payload.data(), payload.size());
    return out;
}
