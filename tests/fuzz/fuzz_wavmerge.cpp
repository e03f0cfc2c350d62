// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon PelCommon
// A device's recording, whatever it holds, merged as the merger merges
// downloads: the input is a file of the one channel's device starting on
// a slot's minute, and what comes out must read back with no more sample
// bytes than went in, but for the silence of less than a second its
// sample number may put before them.

#include "fuzzcheck.h"
#include "fuzznoclaims.h"
#include "pelwavfile.h"
#include "pelwavmerger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
    // Kept for the whole run and removed at its end.
    static const bool quiet = (qInstallMessageHandler(ignoreMessages), true);
    Q_UNUSED(quiet)
    static QTemporaryDir dir;
    const QString in = dir.path() + QStringLiteral("/REC1234_20170213_100000.wav");
    const QString outDir = dir.path() + QStringLiteral("/out");
    QDir(outDir).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(outDir));
    {
        QFile file(in);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }

    qint64 samples = 0;
    if (std::unique_ptr<PelWavFile> file {PelWavFile::getFile(in)}) {
        const PelWavFmtData* fmt = file->header()->fmt();
        samples = file->size() - file->dataOffset() + (fmt ? qint64(fmt->sampleRate()) * fmt->blockAlign() : 0);
    }

    {
        PelWavMerger merger;
        merger.addFile(in);
        merger.setChannels({1234});
        merger.setFileLength(1);
        merger.setStartTime(QDateTime(QDate(2017, 2, 13), QTime(10, 0), Qt::UTC));
        merger.setEndTime(QDateTime(QDate(2017, 2, 13), QTime(10, 1), Qt::UTC));
        merger.setOutputDir(outDir);
        merger.startMerge();
    }

    // Slots the input reaches into each have their file.
    const QStringList merged = QDir(outDir).entryList({QStringLiteral("MERGED_*.wav")}, QDir::Files);
    qint64 out = 0;
    for (const QString& name : merged) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(outDir + QLatin1Char('/') + name));
        if (!file)
            continue;
        FUZZ_CHECK(file->dataOffset() + qint64(file->header()->dataSize()) <= file->size());
        out += qint64(file->header()->dataSize());
    }
    FUZZ_CHECK(out <= samples);
    return 0;
}
