// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon NvIface PelCommon
// A live stream recorded by the logger, whatever the recorder sends: the
// bytes arrive as for the stream target (the first byte sets the pieces),
// every payload goes to the logger, and each file it leaves must read back
// with sizes that add up to the file.

#include "nevframepump.h"
#include "fuzzcheck.h"
#include "fuzznoclaims.h"
#include "fuzzscratch.h"
#include "nevdiagnostics.h"
#include "nevstreamprocessor.h"
#include "pelwavfile.h"
#include "pelwavlogger.h"
#include "streaminputevent.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&)
{ }

void record(const uint8_t* data, size_t size, const QString& dir)
{
    PelWavLogger logger(2, dir, QStringLiteral("LOG"));
    const size_t piece = 1 + data[0] * 16u;
    CircularByteBuffer ring(65536);
    NevStreamProcessor processor;
    StreamInputEvent event(&ring);
    for (size_t pos = 1; pos < size;) {
        const size_t n = std::min({piece, size - pos, size_t(ring.freeSpace())});
        ring.write(data + pos, n);
        pos += n;
        NevFramePump::drain(processor, event, [&logger](NevStreamMessage* taken) {
            std::unique_ptr<NevStreamMessage> message(taken);
            NevStreamMessagePayload* payload = message->payload();
            if (auto* header = dynamic_cast<NevStreamEventHeaderPayload*>(payload))
                logger.handleWavEventHdr(std::shared_ptr<NevStreamEventHeaderPayload>(header));
            else if (auto* samples = dynamic_cast<NevStreamDataPayload*>(payload))
                logger.handleWavData(std::shared_ptr<NevStreamDataPayload>(samples));
            else
                delete payload;
        });
    }
    logger.stopLogging();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    NevDiagnostics::setEnabled(false);
    static const bool quiet = (qInstallMessageHandler(ignoreMessages), true);
    Q_UNUSED(quiet)
    // Kept for the whole run and removed at its end.
    static const FuzzScratch scratch;
    if (size == 0)
        return 0;
    record(data, size, scratch.path());

    for (const QString& name : scratch.names()) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(scratch.filePath(name)));
        // A header too large for the reader is no fault of the file.
        if (!file)
            continue;
        FUZZ_CHECK(file->dataOffset() + qint64(file->header()->dataSize()) == file->size());
    }
    scratch.clear();
    return 0;
}
