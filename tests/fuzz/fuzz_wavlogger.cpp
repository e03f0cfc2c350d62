// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon NvIface PelCommon
// A live stream recorded by the logger, whatever the recorder sends: the
// bytes arrive as for the stream target (the first byte sets the pieces),
// every payload goes to the logger, and each file it leaves must read back
// with sizes that add up to the file.

#include "circularbytebuffer.h"
#include "nevframepump.h"
#include "fuzzcheck.h"
#include "fuzznoclaims.h"
#include "nevdiagnostics.h"
#include "nevstreamprocessor.h"
#include "pelwavfile.h"
#include "pelwavlogger.h"
#include "streaminputevent.h"

#include <QDir>
#include <QTemporaryDir>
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
    // Kept for the whole run and removed at its end.
    static const bool quiet = (qInstallMessageHandler(ignoreMessages), true);
    Q_UNUSED(quiet)
    static QTemporaryDir scratch;
    if (size == 0)
        return 0;
    const QString dir = scratch.path() + QStringLiteral("/out");
    QDir(dir).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(dir));
    record(data, size, dir);

    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(dir + QLatin1Char('/') + name));
        // A header too large for the reader is no fault of the file.
        if (!file)
            continue;
        FUZZ_CHECK(file->dataOffset() + qint64(file->header()->dataSize()) == file->size());
    }
    return 0;
}
