// SPDX-License-Identifier: MIT
// A virtual array of simulated recorders at 512 kS/s, 24 bit, streaming in
// real time through the array controller's stream thread into its merger
// thread: event headers and sample data delivered to the merger per second,
// the CPU time of each thread, how long a call waits in the merger's queue
// and the process's memory, beside one recorder streamed alone in the same
// run. Sustained means every stream keeps up with its sample clock and
// neither queue grows.

#include "bench.h"
#include "nevdiagnostics.h"
#include "pelvirtualarraycontroller.h"
#include "rsssampler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr double RATE = 512000;
constexpr int BYTES_PER_SAMPLE = 3;
// 512000 samples of 3 bytes give 1,536,000 bytes, or 1.536 MB, per second and stream; an array of
// 16 is therefore expected to deliver 24.576 MB/s.
constexpr double SAMPLE_BYTES_PER_S = RATE * BYTES_PER_SAMPLE;

// Adds n to the base address as a number. main writes these addresses into the simulator's fleet
// and streamArray connects to them, so both must use this function with the same index. The limit
// of 250 recorders in main keeps the sum within the last byte.
QString hostOf(int n)
{
    return QHostAddress(QHostAddress("127.0.3.1").toIPv4Address() + uint32_t(n)).toString();
}

// User plus system CPU seconds of one thread of this process.
double threadCpu(long tid)
{
    // The kernel keeps one stat file for each thread under its kernel thread id, which is why the
    // callers collect ids with currentTid on the threads themselves. A thread that cannot be read
    // counts as 0 seconds.
    FILE* f = fopen(QStringLiteral("/proc/self/task/%1/stat").arg(tid).toLocal8Bit().constData(), "r");
    if (!f)
        return 0;
    char buf[1024] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    // Fields after the command name, which is in brackets and may hold spaces.
    const char* p = strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    // p + 2 steps over the closing bracket and the space after it. The state letter and ten
    // numbers are then skipped, which leaves the user and system times as the two values to
    // convert.
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    // Both times are in clock ticks: at 100 ticks per second, 250 ticks are 2.5 s and nothing
    // finer than 10 ms can be seen.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long currentTid()
{
    return long(syscall(SYS_gettid));
}

struct Run
{
    int recorders = 0;
    double seconds = 0;
    double headersPerS = 0;
    double sampleBytesPerS = 0; // all streams together
    double slowestStreamBytesPerS = 0; // the stream furthest behind
    double streamCpu = 0; // CPU seconds per second
    double mergerCpu = 0;
    double ownerCpu = 0;
    double worstQueueMs = 0; // longest wait of a probe in the merger's queue
    double lateQueueMs = 0; // the same over the last quarter of the run
    double rssStart = 0;
    double rssEnd = 0;
    double rssMax = 0;
};

// Streams `recorders` simulated recorders through one array controller.
// Discovery and the command channel are not part of this: each member is
// handed to the controller as a recorder that confirmed its settings.
Run streamArray(int recorders, double seconds)
{
    Run r;
    r.recorders = recorders;
    r.seconds = seconds;
    PelVirtualArrayController array;
    QList<uint16_t> serials;
    for (int i = 0; i < recorders; ++i)
        serials << uint16_t(i + 1);
    array.setDevices(serials);

    // Counted where the merger runs, behind the same queue as its slots.
    const int n = recorders;
    std::vector<std::atomic<quint64>> bytes(static_cast<size_t>(n));
    std::atomic<quint64> headers {0};
    for (auto& b : bytes)
        b = 0;

    for (int i = 0; i < n; ++i) {
        NevDevice device(serials.at(i), DEV_HYDREL_HF, PelNetHostInfo(QHostAddress(hostOf(i)).toIPv4Address()));
        array.handleJobSettingsChange(device);
        NevStreamController* stream = array.streamController(serials.at(i));
        std::atomic<quint64>* counter = &bytes[size_t(i)];
        QObject::connect(stream, &NevStreamController::streamData, array.merger(),
            [counter](std::shared_ptr<NevStreamDataPayload> data) {
                if (const auto chunk = data ? data->data() : nullptr)
                    *counter += quint64(chunk->numSamples()) * chunk->numChannels() * (chunk->bitDepth() / 8);
            });
        QObject::connect(stream, &NevStreamController::eventHeader, array.merger(),
            [&headers](std::shared_ptr<NevStreamEventHeaderPayload>) { ++headers; });
    }

    long streamTid = 0;
    long mergerTid = 0;
    QMetaObject::invokeMethod(
        array.streamController(serials.first()), [&] { streamTid = currentTid(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        array.merger(), [&] { mergerTid = currentTid(); }, Qt::BlockingQueuedConnection);
    const long ownerTid = currentTid();

    Bench::runFor(2.0); // every stream restarted by the last member's start settles in

    std::vector<quint64> startBytes;
    startBytes.reserve(bytes.size());
    for (auto& b : bytes)
        startBytes.push_back(b);
    const quint64 startHeaders = headers;
    const double cpuStream0 = threadCpu(streamTid);
    const double cpuMerger0 = threadCpu(mergerTid);
    const double cpuOwner0 = threadCpu(ownerTid);
    RssSampler rss(100);

    QElapsedTimer clock;
    clock.start();
    // A probe every 100 ms through the merger's queue: a queue that grows
    // makes each wait longer than the one before.
    std::atomic<qint64> worstNs {0};
    std::atomic<qint64> lateWorstNs {0};
    const qint64 lateFrom = qint64(seconds * 0.75 * 1e9);
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 posted = clock.nsecsElapsed();
        QMetaObject::invokeMethod(array.merger(), [&, posted] {
            const qint64 wait = clock.nsecsElapsed() - posted;
            if (wait > worstNs)
                worstNs = wait;
            if (posted >= lateFrom && wait > lateWorstNs)
                lateWorstNs = wait;
        });
    });
    probe.start(100);
    Bench::runFor(seconds);
    probe.stop();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;

    r.streamCpu = (threadCpu(streamTid) - cpuStream0) / elapsed;
    r.mergerCpu = (threadCpu(mergerTid) - cpuMerger0) / elapsed;
    r.ownerCpu = (threadCpu(ownerTid) - cpuOwner0) / elapsed;
    r.headersPerS = double(headers - startHeaders) / elapsed;
    quint64 total = 0;
    quint64 slowest = ~quint64(0);
    for (int i = 0; i < n; ++i) {
        const quint64 got = bytes[size_t(i)] - startBytes[size_t(i)];
        total += got;
        slowest = std::min(slowest, got);
    }
    r.sampleBytesPerS = double(total) / elapsed;
    r.slowestStreamBytesPerS = double(slowest) / elapsed;
    r.worstQueueMs = double(worstNs) / 1e6;
    r.lateQueueMs = double(lateWorstNs) / 1e6;
    r.rssStart = rss.start();
    r.rssEnd = rss.sample();
    r.rssMax = rss.max();
    emit array.requestStopStreams();
    Bench::runFor(0.3);
    return r;
}

void describe(const char* name, const Run& r)
{
    printf("%-10s %2d recorder(s): %6.2f headers/s, %6.2f MB/s of samples (slowest stream %.3f MB/s),\n"
           "           CPU per second: stream thread %.3f, merger thread %.3f, owner thread %.3f;\n"
           "           merger queue wait at most %.1f ms (%.1f ms in the last quarter);\n"
           "           memory %.1f MiB at start, %.1f at most, %.1f at the end of %.0f s\n",
        name, r.recorders, r.headersPerS, r.sampleBytesPerS / 1e6, r.slowestStreamBytesPerS / 1e6, r.streamCpu,
        r.mergerCpu, r.ownerCpu, r.worstQueueMs, r.lateQueueMs, r.rssStart, r.rssMax, r.rssEnd, r.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Virtual array throughput against one recorder alone.");
    p.addHelpOption();
    QCommandLineOption recsimOpt("recsim", "The recorder simulator.", "PATH");
    QCommandLineOption secondsOpt("seconds", "Length of the array's run (60).", "S", "60");
    QCommandLineOption baselineOpt("baseline-seconds", "Length of the single recorder's run (20).", "S", "20");
    QCommandLineOption countOpt("recorders", "Recorders in the array (16).", "N", "16");
    p.addOptions({recsimOpt, secondsOpt, baselineOpt, countOpt});
    p.process(app);
    const double seconds = p.value(secondsOpt).toDouble();
    const double baselineSeconds = p.value(baselineOpt).toDouble();
    const int count = p.value(countOpt).toInt();
    if (seconds <= 0 || baselineSeconds <= 0 || count < 1 || count > 250) {
        fprintf(stderr, "bench_arrays: bad option value\n");
        return 1;
    }

    NevDiagnostics::setEnabled(false);
    Bench::quietDebugMessages();

    QTemporaryFile fleet;
    if (!fleet.open())
        return 1;
    QJsonArray recorders;
    for (int i = 0; i < count; ++i)
        recorders.append(QJsonObject {{"serial", i + 1}, {"type", 5}, {"ip", hostOf(i)}, {"mask", "255.0.0.0"},
            {"streamRate", int(RATE)}, {"streamBits", BYTES_PER_SAMPLE * 8}, {"streamPacing", "realtime"}});
    fleet.write(QJsonDocument(recorders).toJson());
    fleet.flush();

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(p.value(recsimOpt), {"--fleet", fleet.fileName(), "--services", "stream", "--exit-on-eof"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000) || !sim.readLine().startsWith("ready")) {
        fprintf(stderr, "bench_arrays: the simulator did not start\n");
        return 1;
    }

    const Run single = streamArray(1, baselineSeconds);
    const Run array = streamArray(count, seconds);
    sim.closeWriteChannel();
    sim.waitForFinished(3000);

    describe("alone", single);
    describe("array", array);

    const double mb = 1e6;
    const double keepUp = Bench::ratio(array.slowestStreamBytesPerS, single.sampleBytesPerS);
    const double headerRatio = Bench::ratio(array.headersPerS, single.headersPerS * count);
    const double growth = array.rssMax - array.rssStart;

    Bench::figure("virtual array, sample data into the merger, slowest stream", array.slowestStreamBytesPerS / mb,
        "MB/s", "one recorder alone", single.sampleBytesPerS / mb, keepUp, ">= 0.98", keepUp >= 0.98);
    Bench::figure("virtual array, sample data into the merger, all streams", array.sampleBytesPerS / mb, "MB/s",
        "real time for every stream", SAMPLE_BYTES_PER_S * count / mb,
        array.sampleBytesPerS / (SAMPLE_BYTES_PER_S * count), ">= 0.98",
        array.sampleBytesPerS >= 0.98 * SAMPLE_BYTES_PER_S * count);
    Bench::figure("virtual array, event headers into the merger", array.headersPerS, "headers/s",
        "one recorder alone, times the recorders", single.headersPerS * count, headerRatio, ">= 0.95",
        headerRatio >= 0.95);
    Bench::figure("virtual array, stream thread CPU", array.streamCpu, "s/s", "one recorder alone", single.streamCpu,
        Bench::ratio(array.streamCpu, single.streamCpu), "< 1 core", array.streamCpu < 1.0);
    Bench::figure("virtual array, merger thread CPU", array.mergerCpu, "s/s", "one recorder alone", single.mergerCpu,
        Bench::ratio(array.mergerCpu, single.mergerCpu), "< 1 core", array.mergerCpu < 1.0);
    Bench::figure("virtual array, merger queue wait, last quarter", array.lateQueueMs, "ms", "one recorder alone",
        single.lateQueueMs, Bench::ratio(array.lateQueueMs, single.lateQueueMs), "<= 50 ms", array.lateQueueMs <= 50);
    Bench::figure("virtual array, memory growth over the run", growth, "MiB", "resident at start", array.rssStart,
        Bench::ratio(array.rssMax, array.rssStart), "<= 8 MiB", growth <= 8.0);
    return 0;
}
