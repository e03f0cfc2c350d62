// WAV merging and logging speed, each against a baseline measured in the
// same run:
//  - merging N single-channel recordings into one N-channel file with
//    PelWavMerger, with `sox -M` on the same files, and a plain copy of the
//    same bytes into one file;
//  - a stream of samples through the stream controller with a PelWavLogger
//    writing it to files, and the same stream with nobody logging it.
// Memory: the resident size over the merge and over the logging run.

#include "bench.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamcontroller.h"
#include "nevstreamframe.h"
#include "pelwavlogger.h"
#include "pelwavmerger.h"
#include "rsssampler.h"
#include "wavfixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonValue>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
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

double soxMerge(const QStringList& inputs, const QString& output)
{
    QElapsedTimer t;
    t.start();
    QProcess sox;
    sox.start("sox", QStringList{"-M"} + inputs + QStringList{output});
    if (!sox.waitForFinished(-1) || sox.exitCode() != 0) {
        fprintf(stderr, "bench_wav: sox failed: %s\n", sox.readAllStandardError().constData());
        return 0;
    }
    return Bench::seconds(t);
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

int benchMerge(const QString& base, int files, int minutes)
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

    const double copy1 = plainCopy(inputs, out + "/copy.raw");
    removeWav(out);
    MergeRun ours = ourMerge(inputs, serials, minutes, out);
    removeWav(out);
    const double sox = soxMerge(inputs, out + "/sox.wav");
    removeWav(out);
    const double copy2 = plainCopy(inputs, out + "/copy.raw");
    removeWav(out);
    const MergeRun again = ourMerge(inputs, serials, minutes, out);
    removeWav(out);
    if (ours.seconds == 0 || again.seconds == 0 || sox == 0 || copy1 == 0)
        return 1;
    if (again.seconds < ours.seconds) {
        const double rssStart = std::min(ours.rssStart, again.rssStart);
        ours = again;
        ours.rssStart = rssStart;
    }
    const double copy = std::min(copy1, copy2);

    const double mb = double(sampleBytes) / 1e6;
    printf("merge input      %d x %d min, 24 bit, 48 kHz: %.0f MB of samples\n", files, minutes, mb);
    printf("plain copy       %7.2f s  %8.1f MB/s\n", copy, mb / copy);
    printf("sox -M           %7.2f s  %8.1f MB/s\n", sox, mb / sox);
    printf("PelWavMerger     %7.2f s  %8.1f MB/s  (%.2f x sox, %.2f x copy)\n", ours.seconds, mb / ours.seconds,
           sox / ours.seconds, copy / ours.seconds);
    printf("merge memory     %7.1f MiB at start, %.1f MiB at most\n", ours.rssStart, ours.rssMax);

    const double speedup = sox / ours.seconds;
    Bench::figure("WAV merger, 8 x 5 min 24-bit 48 kHz into one file", mb / ours.seconds, "MB/s",
                  "sox -M, same files", mb / sox, speedup, ">= 2", speedup >= 2);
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

// A recorder that streams as fast as the reader takes it: one event header
// per second of samples, then that second in full data chunks.
int serve(quint16 port)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port))
        return 1;
    const int perChunk = int(NevStreamDataChunk::MAX_DATA_BYTES / STREAM_BYTES);
    std::vector<uint8_t> samples(size_t(perChunk) * STREAM_BYTES);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    auto second = [&](uint64_t s) {
        QByteArray out;
        const uint8_t fw[3] = {1, 0, 0};
        std::vector<uint8_t> p;
        NevStreamChunkWriter::eventKeyV0(p, uint32_t(1487000000 + s), s * STREAM_RATE);
        NevStreamChunkWriter::deviceInfoV0(p, 5, fw, 1234, -1800);
        NevStreamChunkWriter::streamStatus(p, 200, 400, 90, 1, 0, 1);
        NevStreamChunkWriter::wavSetup(p, STREAM_RATE, 0, 0x83, 1);
        out += asArray(NevStreamFrame::build(NevStreamFrame::CODE_EVENT_HEADER, p));
        for (uint32_t done = 0; done < STREAM_RATE;) {
            const uint16_t n = uint16_t(std::min<uint32_t>(uint32_t(perChunk), STREAM_RATE - done));
            p.clear();
            NevStreamChunkWriter::eventKeyV0(p, uint32_t(1487000000 + s), s * STREAM_RATE + done);
            NevStreamChunkWriter::streamData(p, uint32_t(s * STREAM_RATE + done), 1, 0x83, n, samples.data());
            out += asArray(NevStreamFrame::build(NevStreamFrame::CODE_DATA, p));
            done += n;
        }
        return out;
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        auto next = std::make_shared<uint64_t>(0);
        auto feed = [s, next, second] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < (4 << 20))
                s->write(second((*next)++));
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, feed);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        feed();
    });
    printf("ready\n");
    fflush(stdout);
    // Ends with the parent: it closes our standard input.
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (getppid() == 1)
            QCoreApplication::quit();
    });
    poll.start(200);
    return QCoreApplication::exec();
}

struct StreamRun
{
    double sampleBytesPerS = 0;
    double rssStart = 0;
    double rssMax = 0;
};

StreamRun stream(quint16 port, double secondsToRun, const QString* logDir)
{
    StreamRun r;
    NevStreamController c{NevPort(port)};
    std::unique_ptr<PelWavLogger> logger;
    if (logDir) {
        logger.reset(new PelWavLogger(60, *logDir, "BENCH"));
        QObject::connect(&c, &NevStreamController::eventHeader, logger.get(), &PelWavLogger::handleWavEventHdr);
        QObject::connect(&c, &NevStreamController::streamData, logger.get(), &PelWavLogger::handleWavData);
        QObject::connect(logger.get(), &PelWavLogger::loggingFailed,
                         [](QString msg) { fprintf(stderr, "bench_wav: %s\n", qPrintable(msg)); });
    }
    quint64 bytes = 0;
    bool counting = false;
    QObject::connect(&c, &NevStreamController::streamData, [&](std::shared_ptr<NevStreamDataPayload> d) {
        if (counting && d->data())
            bytes += d->data()->dataSize();
    });
    c.setIpAddr("127.0.0.1");
    c.startStream();
    if (!c.isStreaming())
        return r;
    Bench::runFor(1.0);
    counting = true;
    RssSampler rss(250);
    QElapsedTimer t;
    t.start();
    Bench::runFor(secondsToRun);
    r.sampleBytesPerS = double(bytes) / Bench::seconds(t);
    rss.sample();
    r.rssStart = rss.start();
    r.rssMax = rss.max();
    c.stopStream();
    if (logger)
        logger->stopLogging();
    return r;
}

int benchLog(const QString& base, double secondsToRun)
{
    QTemporaryDir dir(base + "/bench_wav-XXXXXX");
    if (!dir.isValid())
        return 1;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {"serve", QString::number(port)});
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(10000) || !server.readLine().startsWith("ready")) {
        fprintf(stderr, "bench_wav: the stream source did not start\n");
        return 1;
    }
    const QString logDir = dir.path();
    // Unlogged and logged runs taken in turn, each figure the median of
    // its runs, so that a drift of a busy machine shows in neither alone.
    std::vector<double> plainRuns, loggedRuns;
    StreamRun logged;
    for (int i = 0; i < 3; ++i) {
        plainRuns.push_back(stream(port, secondsToRun, nullptr).sampleBytesPerS);
        const StreamRun l = stream(port, secondsToRun, &logDir);
        loggedRuns.push_back(l.sampleBytesPerS);
        if (i == 0 || l.rssMax - l.rssStart > logged.rssMax - logged.rssStart)
            logged = l;
        removeWav(logDir);
    }
    server.kill();
    server.waitForFinished(3000);
    std::sort(plainRuns.begin(), plainRuns.end());
    std::sort(loggedRuns.begin(), loggedRuns.end());
    const double plain = plainRuns[1];
    logged.sampleBytesPerS = loggedRuns[1];
    if (plain == 0 || logged.sampleBytesPerS == 0)
        return 1;
    const double ratio = logged.sampleBytesPerS / plain;
    printf("stream           %8.1f MB/s of samples unlogged (runs %.1f, %.1f, %.1f)\n", plain / 1e6,
           plainRuns[0] / 1e6, plainRuns[1] / 1e6, plainRuns[2] / 1e6);
    printf("stream + logger  %8.1f MB/s of samples into WAV files, %.2f of unlogged (runs %.1f, %.1f, %.1f)\n",
           logged.sampleBytesPerS / 1e6, ratio, loggedRuns[0] / 1e6, loggedRuns[1] / 1e6, loggedRuns[2] / 1e6);
    printf("logging memory   %8.1f MiB at start, %.1f MiB at most\n", logged.rssStart, logged.rssMax);
    Bench::figure("WAV logger, stream samples written to files", logged.sampleBytesPerS / 1e6, "MB/s",
                  "the same stream, not logged", plain / 1e6, ratio, ">= 0.8", ratio >= 0.8);
    const double growth = logged.rssMax - logged.rssStart;
    Bench::figure("WAV logger, memory growth over the run", growth, "MiB", "resident at start", logged.rssStart,
                  Bench::ratio(logged.rssMax, logged.rssStart), "<= 4 MiB", growth <= 4.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("WAV merger against sox -M and a plain copy; WAV logger against an unlogged stream.");
    p.addHelpOption();
    p.addPositionalArgument("what", "merge, log or both (default)", "[merge|log]");
    const QCommandLineOption dirOpt("dir", "Folder for the recordings and logged files.", "path", QDir::tempPath());
    const QCommandLineOption filesOpt("files", "Recordings to merge (default 8).", "n", "8");
    const QCommandLineOption minutesOpt("minutes", "Length of each recording (default 5).", "n", "5");
    const QCommandLineOption secondsOpt("seconds", "Length of each stream run (default 4).", "n", "4");
    p.addOptions({dirOpt, filesOpt, minutesOpt, secondsOpt});
    p.process(app);
    const QStringList what = p.positionalArguments();
    if (what.value(0) == "serve")
        return serve(quint16(what.value(1).toUInt()));

    // The WAV classes' own lines would drown the figures. They go nowhere
    // (not into memory, which would spoil the memory figures), and standard
    // output gets its own buffer back before the program ends.
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    };
    static NullBuffer quiet;
    std::streambuf* const console = std::cout.rdbuf(&quiet);
    Bench::quietDebugMessages();
    int status = 0;
    if (what.isEmpty() || what.first() == "merge")
        status |= benchMerge(p.value(dirOpt), p.value(filesOpt).toInt(), p.value(minutesOpt).toInt());
    if (what.isEmpty() || what.first() == "log")
        status |= benchLog(p.value(dirOpt), p.value(secondsOpt).toDouble());
    std::cout.rdbuf(console);
    return status;
}
