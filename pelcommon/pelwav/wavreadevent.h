// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "circularbytebuffer.h"
#include "stateevent.h"

#include <cstdint>

// Header bytes waiting in the owner's ring buffer.
class PELCOMMON_EXPORT WavReadEvent : public StateEvent
{
public:
    explicit WavReadEvent(CircularByteBuffer* buffer)
        : m_buffer(buffer)
    { }

    // The guard keeps a negative n from becoming a huge size_t.
    int getn(int n, uint8_t* dst) const
    {
        return n > 0 ? static_cast<int>(m_buffer->read(dst, static_cast<size_t>(n))) : 0;
    }
    CircularByteBuffer* buffer() const { return m_buffer; }

private:
    CircularByteBuffer* m_buffer;
};
