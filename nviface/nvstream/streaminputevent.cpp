// SPDX-License-Identifier: MIT
#include "streaminputevent.h"

#include "circularbytebuffer.h"

int StreamInputEvent::getn(int n, uint8_t* dst) const
{
    // A negative n would become a huge size_t in the cast below.
    if (n <= 0)
        return 0;
    return int(m_buffer->read(dst, size_t(n)));
}
