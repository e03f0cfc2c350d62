// SPDX-License-Identifier: MIT
#include "nevstreamnotifypayload.h"

#include "nevfieldcursor.h"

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
    return new NevStreamNotifyPayload(NevFieldCursor(stream, NevFieldCursor::BigEndian).get<uint32_t>());
}

std::string NevStreamNotifyPayload::errorStr() const
{
    // The code comes unchecked from the stream: 5 is the last with its own string, 6 and above get
    // the fallback.
    if (m_errorCode < NUM_NOTIFY_STRINGS)
        return notifyStrings[m_errorCode];
    return unknownNotifyString;
}
