// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "stateevent.h"

#include <cstdint>

class CircularByteBuffer;

// Hands the stream processor the bytes a stream controller has received.
class NVIFACE_EXPORT StreamInputEvent : public StateEvent
{
public:
    explicit StreamInputEvent(CircularByteBuffer* buffer)
        : m_buffer(buffer)
    { }
    ~StreamInputEvent() override = default;

    CircularByteBuffer* buffer() const { return m_buffer; }
    int getn(int n, uint8_t* dst) const;

private:
    CircularByteBuffer* m_buffer;
};
