// SPDX-License-Identifier: MIT
#include "nevstreamnotifypayload.h"

#include "bytestream.h"
#include "pelendian.h"

// Shown to users and compared against as they are: keep them character for
// character, spelling included.
const char* const NevStreamNotifyPayload::notifyStrings[NUM_NOTIFY_STRINGS] = {
    "No error.",
    "No streaming connection availaible on this port.",
    "Stream timeout.",
    "Stream is stopped.",
    "Invalid start message.",
    "Device is logging, could not start stream.",
};

const char* const NevStreamNotifyPayload::unknownNotifyString = "Unknown Stream Error.";

NevStreamNotifyPayload* NevStreamNotifyPayload::deserialize(ByteStream* stream)
{
    uint8_t raw[4] = {};
    stream->read(reinterpret_cast<char*>(raw), 4);
    return new NevStreamNotifyPayload(PelEndian::loadBE<uint32_t>(raw));
}

std::string NevStreamNotifyPayload::errorStr() const
{
    if (m_errorCode < NUM_NOTIFY_STRINGS)
        return notifyStrings[m_errorCode];
    return unknownNotifyString;
}
