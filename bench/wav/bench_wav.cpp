// SPDX-License-Identifier: MIT
// WAV merging and logging speed, each against a baseline measured in the
// same run:
//  - merging N single-channel recordings into one N-channel file, each a
//    whole process from start to exit: `vantorctl merge`, `sox -M` on the
//    same files and bench_wav_interleave (a plain C interleaving loop);
//    the merged samples are checked against those of sox;
//  - a decoded stream of samples through a PelWavLogger into 60-second
//    files, against the same bytes written raw into files of the same
//    sizes, and into one file, and (to show what claiming disk space ahead
//    gives the logger) into files of the same sizes that claim it as the
//    logger does; all end with their bytes on the disk.
// Memory: the resident size over the merge and over the logging run.

#include "bench.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamcontroller.h"
#include "nevstreamframe.h"
#include "pelwavlogger.h"
#include "pelwavmerger.h"
#include "circularbytebuffer.h"
#include "nevframepump.h"
#include "nevstreamprocessor.h"
#include "pelwavdiskqueue.h"
#include "pelwavfile.h"
#include "rsssampler.h"
#include "streaminputevent.h"
#include "wavfixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr uint32_t STREAM_RATE = 512000;
constexpr int STREAM_BYTES = 3;

void removeWav(const QString& dir)
{
    QDir d(dir);
    for (const QString& f : d.entryList({"*.wav", "*.txt", "*.raw"}, QDir::Files))
        d.remove(f);
}

// ---------------------------------------------------------------- merging

double plainCopy(const QStringList& inputs, const QString& output)
{
    QElapsedTimer t;
    t.start();
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    QByteArray block(1 << 20, '\0');
    for (const QString& name : inputs) {
        QFile in(name);
        if (!in.open(QIODevice::ReadOnly))
            return 0;
        for (qint64 n; (n = in.read(block.data(), block.size())) > 0;)
            out.write(block.constData(), n);
    }
    out.close();
    return Bench::seconds(t);
}

// One whole run of a program, start-up included; 0 when it fails.
double runProcess(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fprintf(stderr, "bench_wav: %s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return 0;
    }
    return Bench::seconds(t);
}

// Whether two WAV files hold the same format and the same sample bytes;
// how many in `bytes`.
bool sameSamples(const QString& a, const QString& b, qint64* bytes)
{
    std::unique_ptr<PelWavFile> fa(PelWavFile::getFile(a));
    std::unique_ptr<PelWavFile> fb(PelWavFile::getFile(b));
    if (!fa || !fb)
        return false;
    const PelWavFmtData* x = fa->header()->fmt();
    const PelWavFmtData* y = fb->header()->fmt();
    if (x->numChannels() != y->numChannels() || x->sampleRate() != y->sampleRate() ||
        x->bitsPerSamp() != y->bitsPerSamp() || fa->formatCode() != fb->formatCode())
        return false;
    fa->seekToSec(0);
    fb->seekToSec(0);
    QByteArray ba(1 << 20, '\0');
    QByteArray bb(1 << 20, '\0');
    *bytes = 0;
    for (;;) {
        const qint64 na = fa->readSamples(ba.data(), ba.size());
        const qint64 nb = fb->readSamples(bb.data(), bb.size());
        if (na != nb || (na > 0 && std::memcmp(ba.constData(), bb.constData(), size_t(na)) != 0))
            return false;
        if (na <= 0)
            return true;
        *bytes += na;
    }
}

struct MergeRun
{
    double seconds = 0;
    double rssStart = 0;
    double rssMax = 0;
};

MergeRun ourMerge(const QStringList& inputs, const QList<quint16>& serials, int minutes, const QString& outDir)
{
    MergeRun r;
    PelWavMerger m;
    for (const QString& f : inputs)
        m.addFile(f);
    m.setChannels(serials);
    m.setFileLength(minutes);
    QDateTime start(QDate(2017, 2, 13), QTime(10, 0), Qt::UTC);
    m.setStartTime(start);
    m.setEndTime(start.addSecs(3600));
    m.setOutputDir(outDir);
    bool complete = false;
    QObject::connect(&m, &PelWavMerger::mergeComplete, [&] { complete = true; });
    // The merger lets the event loop run after every pass.
    RssSampler rss(20);
    QElapsedTimer t;
    t.start();
    m.startMerge();
    r.seconds = Bench::seconds(t);
    rss.sample();
    r.rssStart = rss.start();
    r.rssMax = rss.max();
    if (!complete || m.slotCount() != 1) {
        fprintf(stderr, "bench_wav: the merge did not complete\n");
        r.seconds = 0;
    }
    return r;
}

// Runs of one contender: whole run, the part until the last write (the
// rest waits for the disk), CPU and user CPU time.
struct Timings
{
    std::vector<double> total, writing, cpu, user;

    void add(double t, double w, double c, double u = -1)
    {
        total.push_back(t);
        writing.push_back(w);
        cpu.push_back(c);
        user.push_back(u);
    }
    bool failed() const { return std::find(total.begin(), total.end(), 0.0) != total.end(); }
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    QString text() const
    {
        const auto [lo, hi] = std::minmax_element(total.begin(), total.end());
        QString t = QString::asprintf("runs %.3f to %.3f s, median %.3f s, writing %.3f s; CPU %.3f s", *lo, *hi,
            median(total), median(writing), median(cpu));
        if (median(user) >= 0)
            t += QString::asprintf(", %.3f s of it user", median(user));
        return t;
    }
};

int benchMerge(const QString& base, int files, int minutes, int runs)
{
    QTemporaryDir dir(base + "/bench_wav-XXXXXX");
    if (!dir.isValid())
        return 1;
    QStringList inputs;
    QList<quint16> serials;
    qint64 sampleBytes = 0;
    for (int i = 0; i < files; ++i) {
        WavFixture f;
        f.dir = dir.path().toStdString();
        f.serial = quint16(1001 + i);
        f.start = QDateTime(QDate(2017, 2, 13), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();
        f.rate = 48000;
        f.bits = 24;
        f.frames = quint64(minutes) * 60 * 48000;
        f.signal = WavFixture::Noise;
        std::string error;
        if (!f.write(&error)) {
            fprintf(stderr, "bench_wav: %s\n", error.c_str());
            return 1;
        }
        inputs << QString::fromStdString(f.path());
        serials << f.serial;
        sampleBytes += qint64(f.frames) * 3;
    }
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    // Every contender reads from the page cache.
    plainCopy(inputs, out + "/warm.raw");
    removeWav(out);

    const QString bin = QCoreApplication::applicationDirPath();
    QStringList channels;
    for (quint16 s : serials)
        channels << QString::number(s);
    const QStringList ctlArgs =
        QStringList {"merge", "--out", out, "--channels", channels.join(','), "--from", "2017-02-13T10:00:00", "--to",
            "2017-02-13T11:00:00", "--length", QString::number(minutes)} +
        inputs;
    const QString ctlOut = out + "/MERGED_20170213_100000.wav";
    const QString soxOut = out + "/sox.wav";
    const QString loopOut = out + "/loop.wav";
    // The contenders take turns, each figure the median of its runs: one
    // slow run (a flush, a neighbour's burst) moves no figure.
    std::vector<double> ctlRuns, soxRuns, loopRuns, copyRuns;
    for (int round = 0; round < runs; ++round) {
        removeWav(out);
        const double c = runProcess(bin + "/vantorctl", ctlArgs);
        const double x = runProcess("sox", QStringList {"-M"} + inputs + QStringList {soxOut});
        const double l = runProcess(bin + "/bench_wav_interleave", QStringList {loopOut} + inputs);
        const double k = plainCopy(inputs, out + "/copy.raw");
        if (c <= 0 || x <= 0 || l <= 0 || k <= 0)
            return 1;
        ctlRuns.push_back(c);
        soxRuns.push_back(x);
        loopRuns.push_back(l);
        copyRuns.push_back(k);
    }
    const double ctl = Timings::median(ctlRuns), sox = Timings::median(soxRuns), loop = Timings::median(loopRuns),
                 copy = Timings::median(copyRuns);
    // The work was really done: every sample of every input, in the order
    // sox puts them.
    qint64 checked = 0, checkedLoop = 0;
    const bool same = sameSamples(ctlOut, soxOut, &checked) && checked == sampleBytes;
    const bool sameLoop = sameSamples(loopOut, soxOut, &checkedLoop) && checkedLoop == sampleBytes;
    removeWav(out);
    if (!same || !sameLoop) {
        fprintf(stderr, "bench_wav: merged samples differ from sox -M's (vantorctl %s, C loop %s)\n",
            same ? "same" : "differs", sameLoop ? "same" : "differs");
        return 1;
    }
    const MergeRun ours = ourMerge(inputs, serials, minutes, out);
    removeWav(out);
    if (ours.seconds == 0)
        return 1;

    const double mb = double(sampleBytes) / 1e6;
    printf("merge input      %d x %d min, 24 bit, 48 kHz: %.0f MB of samples; median of %d runs each\n", files, minutes,
        mb, runs);
    auto spread = [](const std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return QString::asprintf("runs %.2f to %.2f s", *lo, *hi).toStdString();
    };
    printf("                 vantorctl %s, sox %s\n", spread(ctlRuns).c_str(), spread(soxRuns).c_str());
    printf("plain copy       %7.2f s  %8.1f MB/s\n", copy, mb / copy);
    printf("sox -M           %7.2f s  %8.1f MB/s  whole process\n", sox, mb / sox);
    printf("C loop           %7.2f s  %8.1f MB/s  whole process\n", loop, mb / loop);
    printf("vantorctl merge  %7.2f s  %8.1f MB/s  whole process (%.2f x sox, %.2f x the C loop's time)\n", ctl,
        mb / ctl, sox / ctl, ctl / loop);
    printf("PelWavMerger     %7.2f s  %8.1f MB/s  in this process\n", ours.seconds, mb / ours.seconds);
    printf("merged samples   %lld bytes, equal to sox -M's\n", static_cast<long long>(checked));
    printf("merge memory     %7.1f MiB at start, %.1f MiB at most\n", ours.rssStart, ours.rssMax);

    const double speedup = sox / ctl;
    Bench::figure("vantorctl merge, 8 x 5 min 24-bit 48 kHz into one file, whole process", mb / ctl, "MB/s",
        "sox -M, same files, whole process", mb / sox, speedup, ">= 2", speedup >= 2);
    const double againstLoop = loop / ctl;
    Bench::figure("vantorctl merge beside a plain C interleaving loop, whole processes", mb / ctl, "MB/s",
        "bench_wav_interleave, same files", mb / loop, againstLoop, ">= 0.83 (within 1.2 x)", againstLoop >= 1 / 1.2);
    Bench::figure("WAV merger beside a plain copy of the same bytes", mb / ours.seconds, "MB/s", "plain copy",
        mb / copy, copy / ours.seconds, "", QJsonValue());
    const double growth = ours.rssMax - ours.rssStart;
    Bench::figure("WAV merger, memory growth over the merge", growth, "MiB", "resident at start", ours.rssStart,
        Bench::ratio(ours.rssMax, ours.rssStart), "<= 8 MiB", growth <= 8.0);
    return 0;
}

// ---------------------------------------------------------------- logging

QByteArray asArray(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// One recorder's stream as the logger receives it: an event header for
// every second and one second of full data chunks, decoded once up front,
// so that a run times the logger and the disk and nothing else.
struct DecodedStream
{
    std::vector<std::shared_ptr<NevStreamEventHeaderPayload>> headers;
    std::vector<std::shared_ptr<NevStreamDataPayload>> second;
    QByteArray secondBytes; // the samples of `second`, back to back
};

std::vector<NevStreamMessagePayload*> decode(const QByteArray& frames)
{
    std::vector<NevStreamMessagePayload*> out;
    CircularByteBuffer ring(65536);
    NevStreamProcessor processor;
    StreamInputEvent event(&ring);
    for (int pos = 0; pos < frames.size();) {
        const int n = std::min(int(frames.size()) - pos, int(ring.freeSpace()));
        ring.write(reinterpret_cast<const uint8_t*>(frames.constData()) + pos, size_t(n));
        pos += n;
        NevFramePump::drain(processor, event, [&out](NevStreamMessage* taken) {
            std::unique_ptr<NevStreamMessage> message(taken);
            out.push_back(message->payload());
        });
    }
    return out;
}

bool buildStream(int seconds, DecodedStream* s)
{
    const uint8_t fw[3] = {1, 0, 0};
    const int perChunk = int(NevStreamDataChunk::MAX_DATA_BYTES / STREAM_BYTES);
    std::vector<uint8_t> samples(size_t(perChunk) * STREAM_BYTES);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    QByteArray frames;
    for (int sec = 0; sec < seconds; ++sec) {
        std::vector<uint8_t> p;
        NevStreamChunkWriter::eventKeyV0(p, uint32_t(1487000000 + sec), uint64_t(sec) * STREAM_RATE);
        NevStreamChunkWriter::deviceInfoV0(p, 5, fw, 1234, -1800);
        NevStreamChunkWriter::streamStatus(p, 200, 400, 90, 1, 0, 1);
        NevStreamChunkWriter::wavSetup(p, STREAM_RATE, 0, 0x83, 1);
        frames += asArray(NevStreamFrame::build(NevStreamFrame::CODE_EVENT_HEADER, p));
    }
    for (uint32_t done = 0; done < STREAM_RATE;) {
        const uint16_t n = uint16_t(std::min<uint32_t>(uint32_t(perChunk), STREAM_RATE - done));
        std::vector<uint8_t> p;
        NevStreamChunkWriter::eventKeyV0(p, 1487000000, done);
        NevStreamChunkWriter::streamData(p, done, 1, 0x83, n, samples.data());
        frames += asArray(NevStreamFrame::build(NevStreamFrame::CODE_DATA, p));
        done += n;
    }
    for (NevStreamMessagePayload* payload : decode(frames)) {
        if (auto* h = dynamic_cast<NevStreamEventHeaderPayload*>(payload)) {
            s->headers.emplace_back(h);
        } else if (auto* d = dynamic_cast<NevStreamDataPayload*>(payload)) {
            s->second.emplace_back(d);
            s->secondBytes.append(reinterpret_cast<const char*>(d->data()->data()), int(d->data()->dataSize()));
        } else {
            delete payload;
        }
    }
    return int(s->headers.size()) == seconds && s->secondBytes.size() == int(STREAM_RATE) * STREAM_BYTES;
}

// Both contenders end with their bytes on the disk, not in the page cache.
void syncFolder(const QString& dir)
{
    for (const QString& f : QDir(dir).entryList(QDir::Files)) {
        const int fd = ::open(QFile::encodeName(dir + '/' + f).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            fdatasync(fd);
            ::close(fd);
        }
    }
}

// User and system CPU time of this process so far.
double ownCpuSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double ownUserSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + u.ru_utime.tv_usec / 1e6;
}

struct LogRun
{
    double seconds = 0;
    double writing = 0; // until the last write, before the wait for the disk
    double cpu = 0;
    double user = 0;
    double rssStart = 0;
    double rssMax = 0;
};

// The decoded stream through PelWavLogger into 60-second files; 0 unless
// every sample reached a well-formed file.
LogRun loggerRun(const DecodedStream& s, const QString& dir)
{
    LogRun r;
    const int seconds = int(s.headers.size());
    RssSampler rss(250);
    const double cpu0 = ownCpuSeconds();
    const double user0 = ownUserSeconds();
    QElapsedTimer t;
    t.start();
    {
        PelWavLogger logger(60, dir, "BENCH");
        for (int i = 0; i < seconds; ++i) {
            logger.handleWavEventHdr(s.headers[size_t(i)]);
            for (const auto& d : s.second)
                logger.handleWavData(d);
            if (i % 16 == 0)
                rss.sample();
        }
        logger.stopLogging();
        if (logger.writer().errorCode() != WavErrNone)
            return r;
    }
    const double writing = Bench::seconds(t);
    syncFolder(dir);
    r.seconds = Bench::seconds(t);
    r.writing = writing;
    r.cpu = ownCpuSeconds() - cpu0;
    r.user = ownUserSeconds() - user0;
    rss.sample();
    r.rssStart = rss.start();
    r.rssMax = rss.max();
    qint64 samples = 0;
    for (const QString& f : QDir(dir).entryList({"*.wav"}, QDir::Files)) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(dir + '/' + f));
        if (!file || file->dataOffset() + qint64(file->header()->dataSize()) != file->size())
            return LogRun();
        samples += file->header()->dataSize();
    }
    if (samples != qint64(seconds) * s.secondBytes.size()) {
        fprintf(stderr, "bench_wav: the logger wrote %lld sample bytes, not %lld\n", (long long)samples,
            (long long)(qint64(seconds) * s.secondBytes.size()));
        return LogRun();
    }
    return r;
}

// The same sample bytes written straight to one file, a second per write.
double rawRun(const DecodedStream& s, const QString& dir, double* cpu, double* writing)
{
    const int seconds = int(s.headers.size());
    const double cpu0 = ownCpuSeconds();
    QElapsedTimer t;
    t.start();
    const int fd =
        ::open(QFile::encodeName(dir + "/raw.raw").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    bool ok = true;
    for (int i = 0; i < seconds && ok; ++i)
        ok = ::write(fd, s.secondBytes.constData(), size_t(s.secondBytes.size())) == s.secondBytes.size();
    *writing = Bench::seconds(t);
    ok = fdatasync(fd) == 0 && ok;
    ::close(fd);
    const double elapsed = Bench::seconds(t);
    *cpu = ownCpuSeconds() - cpu0;
    return ok && QFileInfo(dir + "/raw.raw").size() == qint64(seconds) * s.secondBytes.size() ? elapsed : 0;
}

// What one logged file holds: header bytes, then samples.
struct FileShape
{
    qint64 header = 0;
    qint64 samples = 0;
};

std::vector<FileShape> shapesOf(const QString& dir)
{
    std::vector<FileShape> shapes;
    for (const QString& f : QDir(dir).entryList({"*.wav"}, QDir::Files, QDir::Name)) {
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(dir + '/' + f));
        if (file)
            shapes.push_back({file->dataOffset(), qint64(file->header()->dataSize())});
    }
    return shapes;
}

// The same bytes written straight into files shaped as the logger's: as
// many, each as long, its header's worth first. The logger must cut its
// stream into files of bounded length, and every file costs the disk a
// flush of its own, which one raw file does not pay. A second per write,
// each file closed when full, all flushed to the disk at the end by the
// same calls as the logger's. With `claim`, disk space is claimed ahead
// of the writes and the rest given back at the end, as the logger does.
double rawFilesRun(const DecodedStream& s, const std::vector<FileShape>& shapes, const QString& dir, double* cpu,
    double* writing, bool claim = false)
{
    const double cpu0 = ownCpuSeconds();
    QElapsedTimer t;
    t.start();
    const QByteArray header(4096, '\0');
    const qint64 second = s.secondBytes.size();
    bool ok = true;
    for (size_t i = 0; i < shapes.size() && ok; ++i) {
        const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/raw%1.raw").arg(i)).constData(),
            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return 0;
        ok = shapes[i].header <= header.size() &&
            ::write(fd, header.constData(), size_t(shapes[i].header)) == shapes[i].header;
        off_t claimed = 0;
        for (qint64 left = shapes[i].samples; left > 0 && ok; left -= second) {
            const qint64 n = std::min(left, second);
            const off_t end = off_t(shapes[i].header + shapes[i].samples - left);
            if (claim && end + n > claimed) {
                fallocate(fd, FALLOC_FL_KEEP_SIZE, end, PelWavDiskQueue::ClaimStep);
                claimed = end + PelWavDiskQueue::ClaimStep;
            }
            ok = ::write(fd, s.secondBytes.constData(), size_t(n)) == n;
        }
        if (claim)
            ok = ftruncate(fd, off_t(shapes[i].header + shapes[i].samples)) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    *writing = Bench::seconds(t);
    syncFolder(dir);
    const double elapsed = Bench::seconds(t);
    *cpu = ownCpuSeconds() - cpu0;
    qint64 total = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const qint64 size = QFileInfo(dir + QStringLiteral("/raw%1.raw").arg(i)).size();
        ok = ok && size == shapes[i].header + shapes[i].samples;
        total += shapes[i].samples;
    }
    return ok && total == qint64(s.headers.size()) * second ? elapsed : 0;
}

int benchLog(const QString& base, int seconds)
{
    QTemporaryDir dir(base + "/bench_wav-XXXXXX");
    if (!dir.isValid())
        return 1;
    DecodedStream s;
    if (!buildStream(seconds, &s)) {
        fprintf(stderr, "bench_wav: could not build the stream\n");
        return 1;
    }
    const QString logDir = dir.path();
    // The shapes of the logged files, for the raw runs that copy them, from
    // a first logged run, which also warms the page cache; its memory, from
    // a cold start, counts with the others'.
    LogRun logged = loggerRun(s, logDir);
    std::vector<FileShape> shapes;
    if (logged.seconds > 0)
        shapes = shapesOf(logDir);
    removeWav(logDir);
    if (shapes.empty())
        return 1;
    // The contenders take turns, each figure the median of its runs, so
    // that a drift of a busy disk shows in none alone; the order turns
    // every round, so that no contender always follows the same removal.
    constexpr int rounds = 12;
    Timings rawOne, rawFiles, rawClaiming, ours;
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 4; ++k) {
            double cpu = 0;
            double writing = 0;
            double t = 0;
            switch ((i + k) % 4) {
            case 0:
                t = rawRun(s, logDir, &cpu, &writing);
                rawOne.add(t, writing, cpu);
                break;
            case 1: {
                const LogRun l = loggerRun(s, logDir);
                ours.add(l.seconds, l.writing, l.cpu, l.user);
                if (l.rssMax - l.rssStart > logged.rssMax - logged.rssStart)
                    logged = l;
                break;
            }
            case 2:
                t = rawFilesRun(s, shapes, logDir, &cpu, &writing);
                rawFiles.add(t, writing, cpu);
                break;
            default:
                t = rawFilesRun(s, shapes, logDir, &cpu, &writing, true);
                rawClaiming.add(t, writing, cpu);
                break;
            }
            removeWav(logDir);
        }
    }
    if (rawOne.failed() || rawFiles.failed() || rawClaiming.failed() || ours.failed())
        return 1;
    const double mb = double(seconds) * s.secondBytes.size() / 1e6;
    const double one = mb / rawOne.median(rawOne.total);
    const double files = mb / rawFiles.median(rawFiles.total);
    const double claiming = mb / rawClaiming.median(rawClaiming.total);
    const double logger = mb / ours.median(ours.total);
    printf("log input        %d s of 512 kS/s 24-bit: %.0f MB of samples, on the disk at the end of each run\n",
        seconds, mb);
    printf("raw, one file    %8.1f MB/s (%s)\n", one, qPrintable(rawOne.text()));
    printf("raw, as logged   %8.1f MB/s (%s)\n", files, qPrintable(rawFiles.text()));
    printf("raw, claiming    %8.1f MB/s (%s)\n", claiming, qPrintable(rawClaiming.text()));
    printf("PelWavLogger     %8.1f MB/s, %.2f of raw as logged, %.2f of raw in one file (%s)\n", logger, logger / files,
        logger / one, qPrintable(ours.text()));
    printf("logging memory   %8.1f MiB at start, %.1f MiB at most\n", logged.rssStart, logged.rssMax);
    Bench::figure("WAV logger, a 512 kS/s 24-bit stream into files on the disk", logger, "MB/s",
        "the same bytes written raw into files of the same sizes on the same disk", files, logger / files, ">= 0.9",
        logger / files >= 0.9);
    Bench::figure("WAV logger beside one raw file", logger, "MB/s",
        "the same bytes written raw to one file on the same disk", one, logger / one, "", QJsonValue());
    Bench::figure("WAV logger beside raw files that claim disk space ahead as it does", logger, "MB/s",
        "the same bytes written raw into files of the same sizes, space claimed 16 MiB ahead", claiming,
        logger / claiming, "", QJsonValue());
    const double growth = logged.rssMax - logged.rssStart;
    Bench::figure("WAV logger, memory growth over the run", growth, "MiB", "resident at start", logged.rssStart,
        Bench::ratio(logged.rssMax, logged.rssStart), "<= 4 MiB", growth <= 4.0);
    return 0;
}

// ------------------------------------------------- recorders in real time

double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which may hold blanks: utime, stime
    // are the 12th and 13th of them.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QString recorderIp(int i)
{
    return QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

// N simulated recorders streaming 512 kS/s of 24-bit samples in real time
// (fed by several simulator processes, so the source is not the limit),
// all logged by one `vantorctl log` process. Its CPU time is read from
// the kernel; it keeps up when every recorder's files hold the whole run
// and nothing was reported missing.
int benchRealtime(const QString& base, int recorders, double seconds, int sources)
{
    QTemporaryDir dir(base + "/bench_wav-XXXXXX");
    if (!dir.isValid())
        return 1;
    const QString bin = QCoreApplication::applicationDirPath();
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList addresses;
    for (int k = 0; k < sources; ++k) {
        QJsonArray fleet;
        for (int i = k; i < recorders; i += sources) {
            fleet.append(QJsonObject {{"serial", 5001 + i}, {"type", 5}, {"ip", recorderIp(i)}, {"mask", "255.0.0.0"},
                {"streamRate", int(STREAM_RATE)}, {"streamBits", 24}, {"streamSignal", "counter"},
                {"streamByteOrder", "little"}});
        }
        const QString path = dir.filePath(QStringLiteral("fleet%1.json").arg(k));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QJsonDocument(fleet).toJson());
        f.close();
        sims.emplace_back(new QProcess);
        QProcess& sim = *sims.back();
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(bin + "/recsim", {"--fleet", path, "--services", "stream", "--exit-on-eof"});
        if (!sim.waitForStarted(5000) || !Bench::waitUntil([&] { return sim.canReadLine(); }, 20000) ||
            !sim.readLine().startsWith("ready")) {
            fprintf(stderr, "bench_wav: the simulator did not start\n");
            return 1;
        }
    }
    for (int i = 0; i < recorders; ++i)
        addresses << recorderIp(i);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);

    QProcess log;
    log.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer run;
    run.start();
    log.start(bin + "/vantorctl", QStringList {"log"} + addresses + QStringList {"--out", out, "--length", "60"});
    if (!log.waitForStarted(5000))
        return 1;
    Bench::runFor(2.0); // every stream connected and flowing
    auto simCpu = [&] {
        double sum = 0;
        for (const auto& sim : sims)
            sum += cpuSeconds(sim->processId());
        return sum;
    };
    const double cpu0 = cpuSeconds(log.processId());
    const double sim0 = simCpu();
    QElapsedTimer t;
    t.start();
    Bench::runFor(seconds);
    const double cpu = cpuSeconds(log.processId()) - cpu0;
    const double simUsed = simCpu() - sim0;
    const double wall = Bench::seconds(t);
    const double total = Bench::seconds(run);
    ::kill(pid_t(log.processId()), SIGINT);
    if (!Bench::waitUntil([&] { return log.state() == QProcess::NotRunning; }, 30000))
        log.kill();
    const QString err = QString::fromLocal8Bit(log.readAllStandardError());
    for (const auto& sim : sims) {
        sim->closeWriteChannel();
        sim->waitForFinished(5000);
    }

    // Every recorder's files hold all but the connecting second or two of
    // the run, in unbroken counter samples.
    int kept = 0;
    int shortOnes = 0;
    double shortest = 1e9;
    for (int i = 0; i < recorders; ++i) {
        const QString folder = out + '/' + QString::number(5001 + i);
        qint64 bytes = 0;
        bool intact = true;
        for (const QString& f : QDir(folder).entryList({"*.wav"}, QDir::Files)) {
            std::unique_ptr<PelWavFile> file(PelWavFile::getFile(folder + '/' + f));
            if (!file) {
                intact = false;
                continue;
            }
            bytes += file->header()->dataSize();
            // A few samples from the middle against the counter.
            if (file->header()->dataSize() >= 3000 && file->seek(file->dataOffset() + 2997)) {
                const QByteArray b = file->read(6);
                const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
                const uint32_t a = p[0] | p[1] << 8 | p[2] << 16;
                const uint32_t c = p[3] | p[4] << 8 | p[5] << 16;
                intact = intact && b.size() == 6 && c == ((a + 1) & 0xFFFFFF);
            }
        }
        const double logged = double(bytes) / (STREAM_RATE * STREAM_BYTES);
        shortest = std::min(shortest, logged);
        if (intact && logged >= total - 2.0)
            ++kept;
        else if (++shortOnes <= 5)
            fprintf(stderr, "bench_wav: %s logged %.1f s of %.1f s%s\n", qPrintable(recorderIp(i)), logged, total,
                intact ? "" : ", samples wrong");
    }
    const bool clean = log.exitStatus() == QProcess::NormalExit && log.exitCode() == 0 && err.isEmpty();
    if (!clean)
        fprintf(stderr, "bench_wav: vantorctl log ended with %d: %s\n", log.exitCode(), qPrintable(err.left(2000)));
    const double cores = cpu / wall;
    printf("real time        %d recorders at 512 kS/s 24-bit for %.1f s: %d kept up (shortest %.1f s logged)\n",
        recorders, total, clean ? kept : 0, shortest);
    printf("vantorctl log    %8.3f CPU s per s (%.1f ms per recorder-second); %d simulators %.3f CPU s per s\n", cores,
        1000.0 * cpu / (wall * recorders), sources, simUsed / wall);
    Bench::figure(QStringLiteral("vantorctl log, %1 recorders at 512 kS/s 24-bit in one process, kept in real time")
                      .arg(recorders),
        clean ? kept : 0, "recorders", "recorders streaming", recorders, Bench::ratio(clean ? kept : 0, recorders),
        ">= 100", clean && kept >= 100);
    Bench::figure(QStringLiteral("vantorctl log, CPU time of the process at %1 recorders").arg(recorders), cores,
        "CPU s per s", "the simulators feeding it", simUsed / wall, Bench::ratio(cores, simUsed / wall),
        "< 1 (room left on one core)", cores < 1.0);
    return clean ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        "vantorctl merge against sox -M and a plain C loop; WAV logger against an unlogged stream.");
    p.addHelpOption();
    p.addPositionalArgument("what", "merge, log, realtime or all (default)", "[merge|log|realtime]");
    const QCommandLineOption dirOpt("dir", "Folder for the recordings and logged files.", "path", QDir::tempPath());
    const QCommandLineOption filesOpt("files", "Recordings to merge (default 8).", "n", "8");
    const QCommandLineOption minutesOpt("minutes", "Length of each recording (default 5).", "n", "5");
    const QCommandLineOption runsOpt(
        "runs", "Whole-process merge runs of each contender, 5 at least (default 5).", "n", "5");
    const QCommandLineOption secondsOpt("seconds", "Seconds of stream per logger run (default 300).", "n", "300");
    const QCommandLineOption recordersOpt(
        "recorders", "Recorders logged at once in real time (default 100).", "n", "100");
    const QCommandLineOption realtimeOpt("realtime", "Length of the real-time run (default 10).", "s", "10");
    p.addOptions({dirOpt, filesOpt, minutesOpt, runsOpt, secondsOpt, recordersOpt, realtimeOpt});
    p.process(app);
    const QStringList what = p.positionalArguments();

    // The WAV classes' own lines would drown the figures.
    const Bench::QuietLibraries quiet;
    int status = 0;
    if (what.isEmpty() || what.first() == "merge")
        status |= benchMerge(p.value(dirOpt), p.value(filesOpt).toInt(), p.value(minutesOpt).toInt(),
            std::max(5, p.value(runsOpt).toInt()));
    if (what.isEmpty() || what.first() == "log")
        status |= benchLog(p.value(dirOpt), p.value(secondsOpt).toInt());
    if (what.isEmpty() || what.first() == "realtime")
        status |= benchRealtime(p.value(dirOpt), p.value(recordersOpt).toInt(), p.value(realtimeOpt).toDouble(), 4);
    return status;
}
