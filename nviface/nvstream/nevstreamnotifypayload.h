// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevstreammessagepayload.h"

#include <cstdint>
#include <string>

class ByteStream;

// Why a recorder will not stream, or stopped streaming. The stream
// controller takes every notification, code 0 included, as the end of the
// stream.
class NVIFACE_EXPORT NevStreamNotifyPayload : public NevStreamMessagePayload,
                                              public DeserializationFactory<NevStreamNotifyPayload>
{
public:
    enum Code : uint32_t
    {
        NOTIFY_NO_ERROR = 0,
        NOTIFY_NO_CONNECTION = 1,
        NOTIFY_TIMEOUT = 2,
        NOTIFY_STOPPED = 3,
        NOTIFY_INVALID_START = 4,
        NOTIFY_DEVICE_LOGGING = 5,
    };
    static constexpr uint32_t NUM_NOTIFY_STRINGS = 6;
    static const char* const notifyStrings[NUM_NOTIFY_STRINGS];
    static const char* const unknownNotifyString;

    explicit NevStreamNotifyPayload(uint32_t errorCode = 0)
        : m_errorCode(errorCode)
    { }
    ~NevStreamNotifyPayload() override = default;

    // Four bytes, big-endian.
    static NevStreamNotifyPayload* deserialize(ByteStream* stream);

    uint32_t errorCode() const { return m_errorCode; }
    std::string errorStr() const;

private:
    uint32_t m_errorCode;
};
