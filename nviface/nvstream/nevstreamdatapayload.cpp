// SPDX-License-Identifier: MIT
#include "nevstreamdatapayload.h"

#include "bytestream.h"
#include "nevdiagnostics.h"
#include "pelpeertext.h"
#include "neveventkeychunkv0.h"
#include "neveventkeychunkv1.h"
#include "nevstreamdatachunkv0.h"
#include "nevstreamprocessor.h"

namespace {

// Smallest remainder worth reading as a chunk.
constexpr size_t MIN_CHUNK_BYTES = 5;

// Leaves less than MIN_CHUNK_BYTES behind, which is what ends the caller's loop.
void skipRest(ByteStream* stream)
{
    stream->ignore(std::streamsize(stream->bytesAvailable()));
}

} // namespace

NevStreamDataPayload* NevStreamDataPayload::deserialize(ByteStream* stream)
{
    std::shared_ptr<const NevEventKeyChunk> eventKey;
    std::shared_ptr<const NevStreamDataChunk> data;

    while (stream->bytesAvailable() >= MIN_CHUNK_BYTES) {
        uint8_t version = 0;
        uint8_t type = 0;
        NevStreamProcessor::peekChunk(stream, &version, &type);

        if (type == NevStreamMsgChunk::TYPE_EVENT_KEY) {
            if (version == 0) {
                eventKey = NevEventKeyChunkV0::deserializeShared(stream);
            } else if (version == 1) {
                eventKey = NevEventKeyChunkV1::deserializeShared(stream);
            } else {
                if (NevDiagnostics::enabled())
                    NevDiagnostics::out() << "Unsupported event key chunk version " << int(version)
                                          << " in data. Skipping " << stream->bytesAvailable() << "bytes." << std::endl;
                skipRest(stream);
            }
        } else if (type == NevStreamMsgChunk::TYPE_STREAM_DATA) {
            if (version == 0) {
                if (auto chunk = NevStreamDataChunkV0::deserializeShared(stream))
                    data = std::move(chunk);
                else
                    skipRest(stream); // an oversized chunk's end cannot be trusted
            } else {
                if (NevDiagnostics::enabled())
                    NevDiagnostics::out() << "Unsupported data chunk version" << std::endl;
                skipRest(stream);
            }
        } else {
            if (NevDiagnostics::enabled())
                NevDiagnostics::out() << "Unknown chunk type in data " << PelPeerText::ascii(type) << ". Skipping "
                                      << stream->bytesAvailable() << "bytes." << std::endl;
            skipRest(stream);
        }
    }
    return new NevStreamDataPayload(std::move(eventKey), std::move(data));
}
