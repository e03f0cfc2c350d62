// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon PelCommon
// A device's recording, whatever it holds, merged as the merger merges
// downloads: the input is a file of the one channel's device starting on
// a slot's minute, and what comes out must read back with no more sample
// bytes than went in, but for the silence of less than a second its
// sample number may put before them.

#include "fuzzcheck.h"
#include "fuzznoclaims.h"
#include "fuzzscratch.h"
#include "pelwavfile.h"
#include "pelwavmerger.h"

#include <QDateTime>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&)
{ }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    static const bool quiet = (qInstallMessageHandler(ignoreMessages), true);
    Q_UNUSED(quiet)
    // Kept for the whole run and removed at its end.
    static const FuzzScratch in;
    static const FuzzScratch outDir;
    const QString file = in.filePath(QStringLiteral("REC1234_20170213_100000.wav"));
    FUZZ_CHECK(in.put(QStringLiteral("REC1234_20170213_100000.wav"), data, size));

    qint64 samples = 0;
    if (std::unique_ptr<PelWavFile> recording {PelWavFile::getFile(file)}) {
        const PelWavFmtData* fmt = recording->header()->fmt();
        samples =
            recording->size() - recording->dataOffset() + (fmt ? qint64(fmt->sampleRate()) * fmt->blockAlign() : 0);
    }

    {
        PelWavMerger merger;
        merger.addFile(file);
        merger.setChannels({1234});
        merger.setFileLength(1);
        merger.setStartTime(QDateTime(QDate(2017, 2, 13), QTime(10, 0), Qt::UTC));
        merger.setEndTime(QDateTime(QDate(2017, 2, 13), QTime(10, 1), Qt::UTC));
        merger.setOutputDir(outDir.path());
        merger.startMerge();
    }

    // Slots the input reaches into each have their file.
    qint64 out = 0;
    for (const QString& name : outDir.names()) {
        if (!name.startsWith(QLatin1String("MERGED_")) || !name.endsWith(QLatin1String(".wav")))
            continue;
        std::unique_ptr<PelWavFile> merged(PelWavFile::getFile(outDir.filePath(name)));
        if (!merged)
            continue;
        FUZZ_CHECK(merged->dataOffset() + qint64(merged->header()->dataSize()) <= merged->size());
        out += qint64(merged->header()->dataSize());
    }
    outDir.clear();
    FUZZ_CHECK(out <= samples);
    return 0;
}
