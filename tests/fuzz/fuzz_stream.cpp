// SPDX-License-Identifier: MIT
// fuzz-libs: NvIface PelCommon
// The data stream as a recorder may send it: the first byte chooses the size
// of the pieces in which the rest arrives, and every payload is taken apart
// the way the stream controller's users do. How the bytes were cut must not
// change what is read: the same bytes in one piece give the same messages.

#include "circularbytebuffer.h"
#include "fuzzcheck.h"
#include "nevdiagnostics.h"
#include "nevframepump.h"
#include "nevstreamdatachunkv0.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "nevstreamnotifypayload.h"
#include "nevstreamprocessor.h"
#include "streaminputevent.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// What was read, value by value.
struct Transcript
{
    std::string text;
    void add(uint64_t value) { text += std::to_string(value) + ' '; }
};

void useHeader(const NevStreamEventHeaderPayload& header, Transcript& out)
{
    if (auto key = header.eventKey())
        out.add(key->timeStamp() + key->seqNum() + key->channel());
    for (const auto& info : header.deviceInfoChunks()) {
        FUZZ_CHECK(info);
        out.add(info->model() + info->fwVer()[0] + info->fwVer()[2] + info->serialNo() + info->channel());
    }
    if (header.isArray())
        out.add(header.arrayMasterInfo()->serialNo());
    for (const auto& s : header.streamStatusChunks())
        out.add(unsigned(s->temperature()) + s->humidity() + s->channel());
    const NevStreamSetupContainer setup = header.streamSetupChunk();
    FUZZ_CHECK(!(setup.wavSetup() && setup.fftSetup()));
    if (auto wav = setup.wavSetup())
        out.add(wav->sampleRate() + wav->bitDepth() + wav->isBigEndian() + wav->channel());
    if (auto fft = setup.fftSetup())
        out.add(fft->sampleRate() + fft->numPoints() + fft->procType() + fft->channel());
    for (const auto& scaling : header.amplScalingChunks())
        out.add(unsigned(int64_t(scaling->maxAmplitude()) - scaling->minAmplitude()) + scaling->bytesPerSamp());
}

void useData(const NevStreamDataPayload& payload, Transcript& out)
{
    if (const auto& key = payload.eventKey())
        out.add(key->timeStamp());
    const auto& data = payload.data();
    if (!data)
        return;
    // What a chunk announces is what it holds, and never more than a chunk
    // can carry; its users read every byte it says it has.
    FUZZ_CHECK(data->dataSize() <= NevStreamDataChunk::MAX_DATA_BYTES);
    if (auto* v0 = dynamic_cast<const NevStreamDataChunkV0*>(data.get()))
        FUZZ_CHECK(data->dataSize() ==
            NevStreamDataChunkV0::announcedBytes(v0->numChannels(), v0->format(), v0->numSamples()));
    out.add(data->sampleNum());
    out.text.append(reinterpret_cast<const char*>(data->data()), data->dataSize());
}

std::string decode(const uint8_t* data, size_t size, size_t piece)
{
    Transcript out;
    // The stream controller's ring, which it fills no further than it has room.
    CircularByteBuffer ring(65536);
    NevStreamProcessor processor;
    StreamInputEvent event(&ring);
    for (size_t pos = 0; pos < size;) {
        const size_t n = std::min({piece, size - pos, size_t(ring.freeSpace())});
        ring.write(data + pos, n);
        pos += n;
        NevFramePump::drain(processor, event, [&out](NevStreamMessage* taken) {
            std::unique_ptr<NevStreamMessage> message(taken);
            std::unique_ptr<NevStreamMessagePayload> payload(message->payload());
            FUZZ_CHECK(payload);
            out.add(message->code());
            if (auto* header = dynamic_cast<NevStreamEventHeaderPayload*>(payload.get()))
                useHeader(*header, out);
            else if (auto* stream = dynamic_cast<NevStreamDataPayload*>(payload.get()))
                useData(*stream, out);
            else if (auto* notify = dynamic_cast<NevStreamNotifyPayload*>(payload.get()))
                out.add(notify->errorCode() + notify->errorStr().size());
        });
        // A full ring that the processor cannot take from stalls the stream.
        FUZZ_CHECK(ring.freeSpace() > 0);
    }
    return out.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    NevDiagnostics::setEnabled(false);
    if (size == 0)
        return 0;
    const std::string pieces = decode(data + 1, size - 1, 1 + data[0] * 16u);
    FUZZ_CHECK(pieces == decode(data + 1, size - 1, 65536));
    return 0;
}
