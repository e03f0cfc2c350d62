// SPDX-License-Identifier: MIT
// WAV formats, each against a baseline measured in the same run:
//  - `vantorctl wavinfo` over 1,000 recordings against `soxi` over the
//    same files, each one whole process from start to exit, the median of
//    several runs taken in turn; both outputs are checked to describe
//    every file;
//  - a big-endian stream through a PelWavLogger against the same stream
//    little-endian: the same sample bytes, which the logger turns around
//    for the first; the median of several runs taken in turn, each ending
//    with its files on the disk, and the files checked to hold the same
//    sample values.

#include "bench.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "pelwavfile.h"
#include "pelwavlogger.h"
#include "timedrun.h"
#include "wavfixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// ------------------------------------------------------------- wavinfo

// One second of a 48 kHz 24-bit recorder's file, and copies of it under
// the names a long deployment gives its files.
bool writeFiles(const QString& dir, int count, QStringList* names)
{
    WavFixture f;
    f.dir = dir.toStdString();
    if (!f.write())
        return false;
    const QString first = QString::fromStdString(f.path());
    names->append(first);
    for (int i = 1; i < count; ++i) {
        const QString name = dir + QStringLiteral("/REC1234_20170213_%1.wav").arg(100000 + i * 100, 6, 10, QChar('0'));
        if (!QFile::copy(first, name))
            return false;
        names->append(name);
    }
    return true;
}

int benchWavinfo(const QString& base, int count, int runs)
{
    QTemporaryDir dir(base + "/bench_wavinfo-XXXXXX");
    QStringList files;
    if (!dir.isValid() || !writeFiles(dir.path(), count, &files)) {
        fprintf(stderr, "bench_wav_formats: cannot write the files\n");
        return 1;
    }
    const QString vantorctl =
        qEnvironmentVariable("VANTOR_BIN_DIR", QCoreApplication::applicationDirPath()) + "/vantorctl";
    std::vector<double> ours, soxi;
    bool complete = true;
    for (int i = 0; i < runs + 1; ++i) {
        const TimedRun a = TimedRun::of(vantorctl, QStringList {"wavinfo"} + files);
        const TimedRun b = TimedRun::of("soxi", files);
        // Every file described by both, the same length by both.
        complete = complete && a.ok && b.ok && a.out.count("  length:      1.000 s") == count &&
            b.out.count("Duration       : 00:00:01.00 = 48000 samples") == count;
        // The first run of each fills the caches.
        if (i > 0) {
            ours.push_back(a.seconds);
            soxi.push_back(b.seconds);
        }
    }
    const double o = Bench::median(ours);
    const double s = Bench::median(soxi);
    const double ratio = complete ? Bench::ratio(o, s) : 0;
    Bench::figure(QStringLiteral("vantorctl wavinfo, %1 files (median of %2)").arg(count).arg(runs), o * 1000, "ms",
        QStringLiteral("soxi over the same files"), s * 1000, ratio, "<= 1.2", complete && ratio > 0 && ratio <= 1.2);
    return complete ? 0 : 1;
}

// ------------------------------------------------------------- logging

constexpr uint32_t kRate = 512000;
constexpr int kBytes = 3;

// A stream of `seconds` seconds at 512 kS/s 24-bit in the given order, as
// decoded payloads: a header a second and one second of full chunks, the
// same sample values in either order.
struct Stream
{
    std::vector<std::shared_ptr<NevStreamEventHeaderPayload>> headers;
    std::vector<std::shared_ptr<NevStreamDataPayload>> second;
    qint64 bytesPerSecond = 0;

    bool build(int seconds, bool bigEndian)
    {
        const uint8_t format = uint8_t(kBytes | (bigEndian ? 0 : 0x80));
        const uint8_t fw[3] = {1, 0, 0};
        for (int sec = 0; sec < seconds; ++sec) {
            std::vector<uint8_t> p;
            NevStreamChunkWriter::eventKeyV0(p, uint32_t(1487000000 + sec), uint64_t(sec) * kRate);
            NevStreamChunkWriter::deviceInfoV0(p, 5, fw, 1234, -1800);
            NevStreamChunkWriter::streamStatus(p, 200, 400, 90, 1, 0, 1);
            NevStreamChunkWriter::wavSetup(p, kRate, 0, format, 1);
            headers.emplace_back(NevStreamEventHeaderPayload::create(p.data(), p.size()));
        }
        const int perChunk = int(NevStreamDataChunk::MAX_DATA_BYTES / kBytes);
        std::vector<uint8_t> samples(size_t(perChunk) * kBytes);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i * 7 + 1);
        // The same values in the other order.
        if (bigEndian) {
            for (size_t i = 0; i + 2 < samples.size(); i += kBytes)
                std::swap(samples[i], samples[i + 2]);
        }
        for (uint32_t done = 0; done < kRate;) {
            const uint16_t n = uint16_t(std::min<uint32_t>(uint32_t(perChunk), kRate - done));
            std::vector<uint8_t> p;
            NevStreamChunkWriter::eventKeyV0(p, 1487000000, done);
            NevStreamChunkWriter::streamData(p, done, 1, format, n, samples.data());
            second.emplace_back(NevStreamDataPayload::create(p.data(), p.size()));
            if (!second.back() || !second.back()->data() || second.back()->data()->isBigEndian() != bigEndian)
                return false;
            bytesPerSecond += qint64(n) * kBytes;
            done += n;
        }
        return int(headers.size()) == seconds && bytesPerSecond == qint64(kRate) * kBytes;
    }
};

void syncFiles(const QString& dir)
{
    for (const QString& f : QDir(dir).entryList({"*.wav"}, QDir::Files)) {
        const int fd = ::open(QFile::encodeName(dir + '/' + f).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            fdatasync(fd);
            ::close(fd);
        }
    }
}

// The stream through a logger into 60-second files, until they are on the
// disk; 0 when not every sample reached them.
double logRun(const Stream& s, const QString& dir, QByteArray* firstSecond)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QElapsedTimer t;
    t.start();
    {
        PelWavLogger logger(60, dir, "BENCH");
        for (const auto& h : s.headers) {
            logger.handleWavEventHdr(h);
            for (const auto& d : s.second)
                logger.handleWavData(d);
        }
        logger.stopLogging();
        if (logger.writer().errorCode() != WavErrNone)
            return 0;
    }
    syncFiles(dir);
    const double seconds = Bench::seconds(t);
    qint64 bytes = 0;
    for (const QString& f : QDir(dir).entryList({"*.wav"}, QDir::Files, QDir::Name)) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(dir + '/' + f));
        if (!file)
            return 0;
        if (bytes == 0 && firstSecond) {
            file->seekToSec(0);
            *firstSecond = file->read(s.bytesPerSecond);
        }
        bytes += file->dataBytes();
    }
    return bytes == qint64(s.headers.size()) * s.bytesPerSecond ? seconds : 0;
}

int benchByteOrder(const QString& base, int seconds, int runs)
{
    Stream little, big;
    if (!little.build(seconds, false) || !big.build(seconds, true)) {
        fprintf(stderr, "bench_wav_formats: cannot build the streams\n");
        return 1;
    }
    QTemporaryDir dir(base + "/bench_byteorder-XXXXXX");
    std::vector<double> le, be;
    bool same = dir.isValid();
    for (int i = 0; i < runs && same; ++i) {
        QByteArray fromLittle, fromBig;
        // In turn first, so that neither always meets the disk's writeback
        // of the other's files.
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = logRun(little, dir.filePath("little"), &fromLittle);
            b = logRun(big, dir.filePath("big"), &fromBig);
        } else {
            b = logRun(big, dir.filePath("big"), &fromBig);
            a = logRun(little, dir.filePath("little"), &fromLittle);
        }
        // Both files hold the values little-endian: the same bytes.
        same = a > 0 && b > 0 && !fromLittle.isEmpty() && fromLittle == fromBig;
        le.push_back(a);
        be.push_back(b);
    }
    if (!same)
        fprintf(stderr, "bench_wav_formats: the big-endian stream's file differs from the little-endian one's\n");
    const double mb = double(seconds) * double(little.bytesPerSecond) / 1e6;
    const double l = Bench::median(le);
    const double b = Bench::median(be);
    const double ratio = same && b > 0 ? l / b : 0;
    Bench::figure(
        QStringLiteral("logging a big-endian 512 kS/s 24-bit stream, %1 s (median of %2)").arg(seconds).arg(runs),
        b > 0 ? mb / b : 0, "MB/s", QStringLiteral("the same stream little-endian"), l > 0 ? mb / l : 0, ratio,
        ">= 0.95", same && ratio >= 0.95);
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("vantorctl wavinfo against soxi; big-endian logging against little-endian.");
    p.addHelpOption();
    p.addPositionalArgument("what", "wavinfo, byteorder or both (default)", "[wavinfo|byteorder]");
    const QCommandLineOption dirOpt("dir", "Folder for the files.", "path", QDir::tempPath());
    const QCommandLineOption filesOpt("files", "Files for wavinfo and soxi (default 1000).", "n", "1000");
    const QCommandLineOption secondsOpt("seconds", "Seconds of stream per logging run (default 60).", "n", "60");
    const QCommandLineOption runsOpt("runs", "Runs of each, the median taken (default 7).", "n", "7");
    p.addOptions({dirOpt, filesOpt, secondsOpt, runsOpt});
    p.process(app);
    const QStringList what = p.positionalArguments();
    const int runs = std::max(5, p.value(runsOpt).toInt());

    const Bench::QuietLibraries quiet;
    int status = 0;
    if (what.isEmpty() || what.first() == "wavinfo")
        status |= benchWavinfo(p.value(dirOpt), p.value(filesOpt).toInt(), runs);
    if (what.isEmpty() || what.first() == "byteorder")
        status |= benchByteOrder(p.value(dirOpt), p.value(secondsOpt).toInt(), runs);
    return status;
}
