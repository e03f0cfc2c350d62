// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon PelCommon
// Whole WAV files as they come from a device or a download: the input is
// written to a file, opened as a recording, and read second by second the
// way the merger reads it. The header must be the one the header reader
// finds in the same bytes when they come a few at a time.

#include "circularbytebuffer.h"
#include "fuzzcheck.h"
#include "fuzzscratch.h"
#include "pelwavfile.h"
#include "pelwavheaderprocessor.h"
#include "pelwavinfodata.h"
#include "wavreadevent.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&)
{ }

std::string describe(const PelWavHeader& header, qint64 offset)
{
    const PelWavFmtData* fmt = header.fmt();
    if (!fmt)
        return "incomplete";
    return std::to_string(fmt->compCode()) + ' ' + std::to_string(fmt->numChannels()) + ' ' +
        std::to_string(fmt->sampleRate()) + ' ' + std::to_string(fmt->bytesPerSec()) + ' ' +
        std::to_string(fmt->blockAlign()) + ' ' + std::to_string(fmt->bitsPerSamp()) + ' ' +
        std::to_string(header.dataSize()) + ' ' + std::to_string(offset);
}

std::string describeInfo(const PelWavInfoData* info)
{
    if (!info)
        return "no info";
    return info->deviceStr(1) + ' ' + std::to_string(info->serialNo(1)) + ' ' + std::to_string(info->timestamp()) +
        ' ' + info->creatorStr() + ' ' + info->filename() + ' ' + std::to_string(info->seqNum()) + ' ' +
        std::to_string(info->maxCount());
}

// The header as the reader finds it in bytes that come seven at a time into
// a ring of the file reader's size; empty when there is none. An INFO list
// in the head of the file goes into `info`.
std::string inPieces(const uint8_t* data, size_t size, std::string* info)
{
    CircularByteBuffer ring(64 * 1024);
    PelWavHeaderProcessor proc;
    WavReadEvent event(&ring);
    size_t pos = 0;
    while (!proc.isAtEndState() && pos < size && ring.freeSpace() > 0) {
        const size_t n = std::min({size_t(7), size - pos, size_t(ring.freeSpace())});
        ring.write(data + pos, n);
        pos += n;
        do {
            proc.dispatch(&event);
        } while (!proc.needMoreData() && !proc.isAtEndState());
    }
    if (!proc.isAtEndState() || proc.headerInvalid())
        return std::string();
    if (proc.infoChunk())
        *info = describeInfo(proc.infoChunk());
    return describe(*proc.header(), qint64(pos - ring.count));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    static const bool quiet = (qInstallMessageHandler(ignoreMessages), true);
    Q_UNUSED(quiet)
    // Kept for the whole run and removed at its end.
    static const FuzzScratch scratch;
    static const QString name = QStringLiteral("REC1234_20170213_100000.wav");
    static const QString path = scratch.filePath(name);
    FUZZ_CHECK(scratch.put(name, data, size));

    std::unique_ptr<PelWavFile> file(PelWavFile::getFile(path));
    std::string headInfo;
    const std::string pieces = inPieces(data, size, &headInfo);
    if (!file) {
        FUZZ_CHECK(pieces.empty());
        return 0;
    }
    FUZZ_CHECK(file->isOpen() && file->header()->fmt());
    FUZZ_CHECK(pieces == describe(*file->header(), file->dataOffset()));
    // A list after the samples only counts where the head had none.
    if (!headInfo.empty())
        FUZZ_CHECK(headInfo == describeInfo(file->header()->info()));
    // The samples begin inside the file, after the bytes the header took.
    FUZZ_CHECK(file->dataOffset() > 0 && file->dataOffset() <= qint64(size));
    const quint32 seconds = file->length();
    const quint32 bytesPerSec = file->header()->fmt()->bytesPerSec();
    for (quint32 s = 0; s <= seconds && s < 4; ++s) {
        if (!file->seekToSec(int(s)))
            break;
        const QByteArray block = file->read(qMin<qint64>(bytesPerSec, 1 << 16));
        FUZZ_CHECK(block.size() <= qMax<qint64>(0, qint64(size) - file->dataOffset()));
    }
    // Sample reads stay inside the data chunk.
    file->seekToSec(0);
    char block[4096];
    qint64 total = 0;
    for (qint64 n; (n = file->readSamples(block, sizeof block)) > 0;) {
        total += n;
        FUZZ_CHECK(total <= file->dataBytes());
    }
    return 0;
}
