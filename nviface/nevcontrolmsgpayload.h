// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevcommand.h"

#include <cstddef>
#include <cstdint>

// Base of every command-channel payload. The same class serves for the
// command sent and for the response that comes back under its code.
class NVIFACE_EXPORT NevControlMsgPayload : public NevCommandPayload
{
public:
    ~NevControlMsgPayload() override = default;
    virtual uint8_t commandCode() const = 0;

    // What serialize() will write, so that a sender can refuse a command
    // that does not fit its frame buffer before writing any of it.
    virtual size_t payloadSize() const = 0;
};
