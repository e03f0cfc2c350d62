// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include <cstdint>

// Base of every chunk inside a stream payload. Byte 0 of a chunk is its
// type code, byte 1 its version; bytes 2 and 3 are not interpreted.
class NVIFACE_EXPORT NevStreamMsgChunk
{
public:
    enum TypeCode : uint8_t
    {
        TYPE_EVENT_KEY = 0x41,
        TYPE_STREAM_DATA = 0x42,
        TYPE_STREAM_STATUS = 0x43,
        TYPE_DEVICE_INFO = 0x44,
        TYPE_WAV_SETUP = 0x45,
        TYPE_FFT_SETUP = 0x46,
        TYPE_AMPL_SCALING = 0x47,
    };

    virtual ~NevStreamMsgChunk() = default;
    virtual uint8_t typecode() const = 0;
    virtual uint8_t version() const = 0;
};
