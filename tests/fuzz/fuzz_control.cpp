// fuzz-libs: NvIface PelCommon
// Command-channel responses as a recorder may send them: the bytes arrive in
// pieces whose sizes the input chooses, and every decoded response is taken
// apart the way its users do.

#include "circularbytebuffer.h"
#include "nevcontrolprocessor.h"
#include "nevdevice.h"
#include "nevdiagnostics.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevjobtagregistry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NevDiagnostics::setEnabled(false);
    CircularByteBuffer ring(65536);
    NevControlProcessor processor;
    ControlResponseEvent event(&ring);
    NevDevice device;
    size_t pos = 0;
    while (pos < size) {
        // Pieces of up to 256 bytes, so that large announced lengths fill.
        const size_t piece = 1 + data[pos] * 2u;
        ++pos;
        const size_t n = piece < size - pos ? piece : size - pos;
        ring.write(data + pos, n);
        pos += n;
        processor.setOutOfData(false);
        while (!processor.outOfData()) {
            processor.dispatch(&event);
            if (!processor.isAtEndState() || !processor.message())
                continue;
            NevControlMessage* message = processor.message();
            NevControlMsgPayload* payload = message->payload();
            if (auto* enq = dynamic_cast<NevEnquireCmd*>(payload))
                device.updateDeviceInfo(*enq);
            if (auto* job = dynamic_cast<NevJobSetupCmd*>(payload)) {
                for (const auto& entry : job->jobSetup())
                    (void)NevJobTagRegistry::valueText(*entry.second);
                device.setJobSettings(job->jobSetup());
            }
            delete payload;
            delete message;
        }
    }
    return 0;
}
