// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "circularbytebuffer.h"
#include "stateevent.h"

#include <cstdint>

// Hands a frame cutter's states the bytes of the owner's ring buffer.
class NVIFACE_EXPORT NevFrameEvent : public StateEvent
{
public:
    explicit NevFrameEvent(CircularByteBuffer* buffer)
        : m_buffer(buffer)
    { }

    int getn(int n, uint8_t* dst) const { return int(m_buffer->read(dst, size_t(n))); }
    CircularByteBuffer* buffer() const { return m_buffer; }

private:
    CircularByteBuffer* m_buffer;
};
