// SPDX-License-Identifier: MIT
// Stream throughput: how fast the stream controller turns a recorder's
// stream into streamData signals, against how fast a plain socket drains
// the same simulated recorder, measured in one run. Also the memory of
// the controller's process over the run.

#include "bench.h"
#include "nevstreamcontroller.h"
#include "nevstreamframe.h"
#include "rsssampler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// The fleet entry in main gives the simulated recorder this same address, so both contenders reach
// the one simulator.
const char* const HOST = "127.0.0.2";
// One recorder at 512 kS/s, 24 bit, one channel.
constexpr double RECORDER_BYTES_PER_S = 512000.0 * 3;
// A full data frame: frame header, event key, chunk header, samples.
constexpr double SAMPLE_SHARE = 1428.0 / (4 + 16 + 12 + 1428);

// Bytes per second a bare socket reads, framing included.
double drain(double seconds)
{
    QTcpSocket s;
    s.connectToHost(HOST, PORT_STREAM);
    if (!s.waitForConnected(2000))
        return 0;
    // The stream is asked for with the start frame; the socket buffers it, and it goes out as the
    // event loop runs.
    s.write(reinterpret_cast<const char*>(NevStreamFrame::startFrame), sizeof(NevStreamFrame::startFrame));
    std::vector<char> buf(1 << 20);
    quint64 bytes = 0;
    bool counting = false;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] {
        // Reads until the socket's buffer is empty, and from the first signal on, so that no
        // backlog from the settling second is counted later. A read of 0 or -1 ends the loop.
        for (;;) {
            const qint64 n = s.read(buf.data(), qint64(buf.size()));
            if (n <= 0)
                break;
            if (counting)
                bytes += quint64(n);
        }
    });
    Bench::runFor(1.0); // the simulator settles in
    counting = true;
    QElapsedTimer t;
    t.start();
    Bench::runFor(seconds);
    // Divides by the time that really passed, as runFor may overrun what was asked.
    const double rate = double(bytes) / Bench::seconds(t);
    // The lambda refers to buf, bytes and counting, which are destroyed before s; closing here
    // ends the reads while they still exist.
    s.abort();
    return rate;
}

// Stays all zero when the stream does not start.
struct ControllerRun
{
    double sampleBytesPerS = 0;
    double rssStart = 0;
    double rssMax = 0;
    double rssEnd = 0;
};

ControllerRun throughController(double seconds)
{
    ControllerRun r;
    NevStreamController c(PORT_STREAM);
    quint64 bytes = 0;
    bool counting = false;
    // Counts sample bytes alone, without framing, unlike drain(); main brings the two to the same
    // measure. Payloads without a data chunk are skipped.
    QObject::connect(&c, &NevStreamController::streamData, [&](std::shared_ptr<NevStreamDataPayload> d) {
        if (counting && d->data())
            bytes += d->data()->dataSize();
    });
    c.setIpAddr(HOST);
    c.startStream();
    if (!c.isStreaming())
        return r;
    Bench::runFor(2.0);
    counting = true;
    // Built after the settling time, so that growth is measured from a stream already running, not
    // from the connecting.
    RssSampler rss(500);
    QElapsedTimer t;
    t.start();
    Bench::runFor(seconds);
    r.sampleBytesPerS = double(bytes) / Bench::seconds(t);
    r.rssStart = rss.start();
    // Taken before stopStream, so the end figure is that of a live stream.
    r.rssEnd = rss.sample();
    r.rssMax = rss.max();
    // Must come before the return: the lambda's locals are destroyed before c.
    c.stopStream();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Stream controller throughput against a plain socket drain of the recorder simulator.");
    p.addHelpOption();
    const QCommandLineOption recsimOpt("recsim", "The recorder simulator.", "path");
    const QCommandLineOption secondsOpt("seconds", "Length of the controller run (default 60).", "n", "60");
    const QCommandLineOption drainOpt("drain-seconds", "Length of each plain drain (default 5).", "n", "5");
    p.addOptions({recsimOpt, secondsOpt, drainOpt});
    p.process(app);
    const double seconds = p.value(secondsOpt).toDouble();
    const double drainSeconds = p.value(drainOpt).toDouble();

    // Declared before sim, so the file is removed only after the process object is gone.
    QTemporaryFile fleet;
    // Fast pacing sends beyond the nominal 1.536 MB/s, so the reading side can show its limit.
    const QJsonObject rec {{"serial", 1}, {"type", 5}, {"mac", "00:1a:2b:3c:4d:01"}, {"ip", HOST},
        {"mask", "255.0.0.0"}, {"mode", "static"}, {"streamRate", 512000}, {"streamBits", 24},
        {"streamSignal", "counter"}, {"streamPacing", "fast"}};
    QProcess sim;
    if (!Bench::startStreamSimulator(sim, fleet, p.value(recsimOpt), rec)) {
        fprintf(stderr, "bench_stream: the simulator did not start\n");
        return 1;
    }

    // Drains on both sides of the controller's run, so that a drift of the
    // machine shows in neither figure alone.
    const double drainBefore = drain(drainSeconds);
    const ControllerRun ctl = throughController(seconds);
    const double drainAfter = drain(drainSeconds);
    sim.closeWriteChannel();
    sim.waitForFinished(3000);

    // Takes the framing off the mean of both drains: 1428 of 1460 bytes are samples, so 1000 MB/s
    // on the wire counts as about 978.
    const double drainSample = (drainBefore + drainAfter) / 2 * SAMPLE_SHARE;
    const double mb = 1e6;
    const double ratio = Bench::ratio(ctl.sampleBytesPerS, drainSample);
    // One recorder makes 512000 * 3 = 1.536 MB/s, so the target of 100 needs 153.6 MB/s.
    const double recorders = ctl.sampleBytesPerS / RECORDER_BYTES_PER_S;
    // Measured to the peak, not the end, so memory given back before the end still counts.
    const double growth = ctl.rssMax - ctl.rssStart;

    printf("plain drain     %8.1f MB/s of sample data (%.1f and %.1f MB/s on the wire)\n", drainSample / mb,
        drainBefore / mb, drainAfter / mb);
    printf("controller      %8.1f MB/s of sample data as streamData, %.2f of the drain\n", ctl.sampleBytesPerS / mb,
        ratio);
    printf("recorders       %8.1f at 512 kS/s 24 bit\n", recorders);
    printf("memory          %8.1f MiB at start, %.1f MiB at most, %.1f MiB at the end of %.0f s\n", ctl.rssStart,
        ctl.rssMax, ctl.rssEnd, seconds);

    Bench::figure("stream controller, sample data delivered", ctl.sampleBytesPerS / mb, "MB/s", "plain socket drain",
        drainSample / mb, ratio, ">= 0.25", ratio >= 0.25);
    // The baseline is a single recorder, so the ratio is the count itself.
    Bench::figure("stream controller, 512 kS/s 24-bit recorders on one core", recorders, "recorders", "one recorder",
        RECORDER_BYTES_PER_S / mb, recorders, ">= 100", recorders >= 100);
    // The target is on the difference, the ratio only informs: 50 MiB rising to 53 passes with 3
    // MiB, at a ratio of 1.06.
    Bench::figure("stream controller, memory growth over the run", growth, "MiB", "resident at start", ctl.rssStart,
        Bench::ratio(ctl.rssMax, ctl.rssStart), "<= 4 MiB", growth <= 4.0);
    // A missed target is told to Bench::figure alone; the exit code stays 0.
    return 0;
}
