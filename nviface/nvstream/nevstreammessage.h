// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevmessage.h"
#include "nevstreammessagepayload.h"

#include <cstdint>

// One frame cut from the data stream. It points at its payload but does not
// own it: whoever takes the message decides how the payload lives on (the
// stream controller wraps it in a shared pointer and drops the wrapper).
class NVIFACE_EXPORT NevStreamMessage : public NevMessage
{
public:
    NevStreamMessage(uint8_t code, NevStreamMessagePayload* payload)
        : m_code(code)
        , m_payload(payload)
    { }
    ~NevStreamMessage() override = default;

    uint8_t code() const { return m_code; }
    NevStreamMessagePayload* payload() const { return m_payload; }

private:
    uint8_t m_code;
    NevStreamMessagePayload* m_payload;
};
