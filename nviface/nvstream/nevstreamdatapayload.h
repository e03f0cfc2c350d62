// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "neveventkeychunk.h"
#include "nevstreamdatachunk.h"
#include "nevstreammessagepayload.h"

#include <memory>

class ByteStream;

// One block of samples with the event key that places it in the stream.
// Either may be null when the payload did not carry it.
class NVIFACE_EXPORT NevStreamDataPayload : public NevStreamMessagePayload,
                                            public DeserializationFactory<NevStreamDataPayload>
{
public:
    NevStreamDataPayload(
        std::shared_ptr<const NevEventKeyChunk> eventKey, std::shared_ptr<const NevStreamDataChunk> data)
        : m_eventKey(std::move(eventKey))
        , m_data(std::move(data))
    { }
    ~NevStreamDataPayload() override = default;

    // Reads chunks while at least 5 bytes remain; a later event key or data
    // chunk replaces an earlier one. An unknown type or version ends the
    // parsing with a line on standard output; what was read before stays.
    static NevStreamDataPayload* deserialize(ByteStream* stream);

    // By reference: a logger asks for the chunk of every payload, and a
    // copy of the pointer costs two atomic operations each time.
    const std::shared_ptr<const NevEventKeyChunk>& eventKey() const { return m_eventKey; }
    const std::shared_ptr<const NevStreamDataChunk>& data() const { return m_data; }

private:
    std::shared_ptr<const NevEventKeyChunk> m_eventKey;
    std::shared_ptr<const NevStreamDataChunk> m_data;
};
