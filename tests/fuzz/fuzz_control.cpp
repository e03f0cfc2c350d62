// SPDX-License-Identifier: MIT
// fuzz-libs: NvIface PelCommon
// Command-channel responses as a recorder may send them: the bytes arrive in
// pieces whose sizes the input chooses, and every decoded response is taken
// apart the way its users do. How the bytes were cut must not change what
// is read: the same bytes in one piece give the same responses.

#include "circularbytebuffer.h"
#include "fuzzcheck.h"
#include "nevcontrolprocessor.h"
#include "nevdevice.h"
#include "nevdiagnostics.h"
#include "nevframepump.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevjobtagregistry.h"
#include "nevsettimecmd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string describe(NevControlMsgPayload* payload, NevDevice& device)
{
    std::string text = std::to_string(payload->commandCode()) + ':';
    if (auto* enq = dynamic_cast<NevEnquireCmd*>(payload)) {
        device.updateDeviceInfo(*enq);
        text += std::to_string(enq->serial()) + enq->firmwareVer() + '/' + enq->buildDate() + '/' +
            std::to_string(enq->enqVersion()) + '/' + std::to_string(enq->temperature()) + '/' + enq->firmwareRel() +
            '/' + enq->modelString();
    }
    if (auto* job = dynamic_cast<NevJobSetupCmd*>(payload)) {
        text += std::to_string(job->type());
        for (const auto& entry : job->jobSetup())
            text += ' ' + std::to_string(entry.first) + '=' + NevJobTagRegistry::valueText(*entry.second);
        device.setJobSettings(job->jobSetup());
    }
    if (auto* time = dynamic_cast<NevSetTimeCmd*>(payload))
        text += std::to_string(time->time());
    return text + '\n';
}

// The responses read from `bytes` when they arrive in pieces of the given
// sizes (the rest in one piece).
std::string decode(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces)
{
    std::string out;
    CircularByteBuffer ring(65536);
    NevControlProcessor processor;
    ControlResponseEvent event(&ring);
    NevDevice device;
    size_t pos = 0;
    for (size_t i = 0; pos < bytes.size(); ++i) {
        size_t n = i < pieces.size() ? pieces[i] : bytes.size() - pos;
        n = std::min({n, bytes.size() - pos, size_t(ring.freeSpace())});
        ring.write(bytes.data() + pos, n);
        pos += n;
        NevFramePump::drain(processor, event, [&](NevControlMessage* message) {
            NevControlMsgPayload* payload = message->payload();
            FUZZ_CHECK(payload);
            out += describe(payload, device);
            delete payload;
            delete message;
        });
        FUZZ_CHECK(ring.freeSpace() > 0);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NevDiagnostics::setEnabled(false);
    std::vector<uint8_t> bytes;
    std::vector<size_t> pieces;
    size_t pos = 0;
    while (pos < size) {
        // Pieces of up to 256 bytes, so that large announced lengths fill.
        const size_t piece = 1 + data[pos] * 2u;
        ++pos;
        const size_t n = piece < size - pos ? piece : size - pos;
        bytes.insert(bytes.end(), data + pos, data + pos + n);
        pieces.push_back(n);
        pos += n;
    }
    FUZZ_CHECK(decode(bytes, pieces) == decode(bytes, {}));
    return 0;
}
