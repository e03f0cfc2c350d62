// Decode throughput of the command channel's response processor, and the
// enquiry round trip against a simulated recorder on loopback. Every figure
// is printed beside a baseline measured in the same run.
//
//   tools/testnet/isolate build/bin/bench_control [--seconds S]
//
// The round trip starts build/bin/recsim with recorders on 127.0.0.x; run
// the benchmark under isolate so that the simulator's other services stay
// inside a namespace of their own.

#include "bench.h"
#include "circularbytebuffer.h"
#include "crc16.h"
#include "nevcommandcontroller.h"
#include "nevcontrolprocessor.h"
#include "nevdiagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> frame(uint8_t code, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f = {0x2A, code, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint16_t crc = calculateCrc(f.data(), uint16_t(f.size()));
    f.push_back(uint8_t(crc));
    f.push_back(uint8_t(crc >> 8));
    return f;
}

void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, uint16_t(x));
    put16(v, uint16_t(x >> 16));
}

void putText(std::vector<uint8_t>& v, const char* s, size_t width)
{
    const size_t n = std::min(width, std::strlen(s));
    v.insert(v.end(), s, s + n);
    v.insert(v.end(), width - n, 0);
}

// What a recorder answers to a settings change: the WAV, spectrum and duty
// cycle settings of a typical job.
std::vector<uint8_t> jobSetupResponse()
{
    const std::vector<std::pair<uint16_t, uint32_t>> tags = {
        {2, 64000}, {3, uint32_t(-20)}, {4, 1024}, {5, 512}, {9, 1}, {10, 10}, {11, 600},
        {12, 300}, {14, 512000}, {15, 24}, {16, 12}, {18, 1}, {19, 10}};
    std::vector<uint8_t> p;
    put16(p, 20);
    put16(p, uint16_t(tags.size()));
    for (const auto& t : tags) {
        put16(p, t.first);
        put16(p, 4);
        put32(p, t.second);
    }
    return frame(0x44, p);
}

std::vector<uint8_t> enquiryResponse()
{
    std::vector<uint8_t> p;
    put16(p, 1001);
    putText(p, "V3.14.2", 8);
    putText(p, "Mar 12 2024 10:15:00", 18);
    p.push_back(5);
    p.push_back(2);
    put16(p, 0);
    p.push_back(5);
    put16(p, uint16_t(-165));
    put16(p, 21);
    put16(p, 40);
    p.push_back(1);
    p.push_back(87);
    p.push_back(3);
    p.push_back(3);
    putText(p, "R3.14", 8);
    p.push_back(1);
    p.push_back(2);
    putText(p, "HF-200 deep", 12);
    return frame(0x45, p);
}

struct Stream
{
    std::vector<uint8_t> bytes;
    // Frame boundaries, for the copy that moves the same pieces the
    // processor takes out of the ring (header, payload, CRC).
    std::vector<size_t> payloadLengths;
};

Stream buildStream(size_t target)
{
    Stream s;
    const auto job = jobSetupResponse();
    const auto enq = enquiryResponse();
    while (s.bytes.size() < target) {
        for (const auto* f : {&job, &enq, &job}) {
            s.bytes.insert(s.bytes.end(), f->begin(), f->end());
            s.payloadLengths.push_back(f->size() - 6);
        }
    }
    return s;
}

// Socket reads are modelled as 4 KiB pieces.
constexpr size_t kChunk = 4096;

size_t decodeOnce(const Stream& s)
{
    CircularByteBuffer ring(65536);
    NevControlProcessor processor;
    ControlResponseEvent event(&ring);
    size_t messages = 0;
    for (size_t off = 0; off < s.bytes.size(); off += kChunk) {
        ring.write(s.bytes.data() + off, std::min(kChunk, s.bytes.size() - off));
        processor.setOutOfData(false);
        while (!processor.outOfData()) {
            processor.dispatch(&event);
            if (processor.isAtEndState() && processor.message()) {
                NevControlMessage* m = processor.message();
                delete m->payload();
                delete m;
                ++messages;
            }
        }
    }
    return messages;
}

// The same bytes through the ring in the same pieces, without decoding.
size_t copyFramesOnce(const Stream& s, std::vector<uint8_t>& sink)
{
    CircularByteBuffer ring(65536);
    size_t frameIndex = 0;
    size_t stage = 0; // 0 header, 1 payload, 2 CRC
    size_t checksum = 0;
    for (size_t off = 0; off < s.bytes.size(); off += kChunk) {
        ring.write(s.bytes.data() + off, std::min(kChunk, s.bytes.size() - off));
        for (;;) {
            const size_t want = stage == 0 ? 4 : stage == 1 ? s.payloadLengths[frameIndex] : 2;
            if (ring.count < want)
                break;
            ring.read(sink.data(), want);
            checksum += sink[0];
            if (++stage == 3) {
                stage = 0;
                ++frameIndex;
            }
        }
    }
    return checksum;
}

size_t copyBulkOnce(const Stream& s, std::vector<uint8_t>& sink)
{
    CircularByteBuffer ring(65536);
    size_t checksum = 0;
    for (size_t off = 0; off < s.bytes.size(); off += kChunk) {
        const size_t n = std::min(kChunk, s.bytes.size() - off);
        ring.write(s.bytes.data() + off, n);
        ring.read(sink.data(), n);
        checksum += sink[0];
    }
    return checksum;
}

template <typename F>
double rateMBps(const Stream& s, double seconds, F run)
{
    QElapsedTimer t;
    t.start();
    int rounds = 0;
    do {
        run();
        ++rounds;
    } while (t.nsecsElapsed() < qint64(seconds * 1e9));
    return double(s.bytes.size()) * rounds / (double(t.nsecsElapsed()) / 1e9) / 1e6;
}

void decodeBenchmark(double seconds, bool decodeOnly)
{
    NevDiagnostics::setEnabled(false);
    const Stream s = buildStream(8 << 20);
    std::vector<uint8_t> sink(65536);
    volatile size_t keep = 0;
    if (decodeOnly) {
        const double decode = rateMBps(s, seconds, [&] { keep = keep + decodeOnce(s); });
        std::printf("  measured  NevControlProcessor decode             %9.1f MB/s\n", decode);
        return;
    }
    const double bulk = rateMBps(s, seconds, [&] { keep = keep + copyBulkOnce(s, sink); });
    const double pieces = rateMBps(s, seconds, [&] { keep = keep + copyFramesOnce(s, sink); });
    const double decode = rateMBps(s, seconds, [&] { keep = keep + decodeOnce(s); });
    std::printf("decode: %zu bytes, %zu responses, in 4 KiB reads\n", s.bytes.size(), s.payloadLengths.size());
    std::printf("  baseline  copy through the ring, frame by frame  %9.1f MB/s\n", pieces);
    std::printf("  baseline  copy through the ring, 4 KiB at once   %9.1f MB/s\n", bulk);
    std::printf("  measured  NevControlProcessor decode             %9.1f MB/s\n", decode);
    std::printf("  ratio decode / frame-by-frame copy   %.3f  (target >= 0.25)\n", decode / pieces);
    std::printf("  ratio decode / 4 KiB copy            %.3f\n", decode / bulk);
    Bench::figure("response decode", decode, "MB/s", "copy through the ring, frame by frame", pieces,
                  decode / pieces, "ratio >= 0.25", decode / pieces >= 0.25);
}

// ---- round trip ----------------------------------------------------------

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

void roundTripBenchmark(int rounds)
{
    const QString recsim = QCoreApplication::applicationDirPath() + "/recsim";
    if (!QFile::exists(recsim)) {
        std::printf("round trip: skipped, no %s\n", qPrintable(recsim));
        return;
    }
    QTemporaryDir dir;
    const QString fleetPath = dir.filePath("fleet.json");
    QFile fleet(fleetPath);
    fleet.open(QIODevice::WriteOnly);
    fleet.write(R"([{"serial": 1001, "type": 5, "mac": "00:1a:2b:3c:4d:01", "ip": "127.0.0.21",
                     "mode": "static", "modelString": "HF-200 deep", "enqSections": 5}])");
    fleet.close();

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(recsim, {"--fleet", fleetPath});
    if (!sim.waitForStarted(5000)
        || !Bench::waitUntil([&] { return sim.canReadLine() || sim.state() != QProcess::Running; }, 10000)) {
        std::printf("round trip: skipped, recsim did not start\n");
        return;
    }

    const QString host = "127.0.0.21";
    const QByteArray enquiry = QByteArray::fromHex("2a45000019cd");

    // Baseline: a bare socket that connects, sends the six enquiry bytes and
    // waits for the whole response frame, then closes.
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QTcpSocket s;
        s.connectToHost(host, 50000);
        if (!s.waitForConnected(2000))
            break;
        s.write(enquiry);
        QByteArray got;
        while (got.size() < 4 || got.size() < 6 + (uchar(got[2]) | (uchar(got[3]) << 8))) {
            if (!s.waitForReadyRead(2000))
                break;
            got += s.readAll();
        }
        s.close();
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // What `info` does: connect, enquire, wait for the decoded response,
    // close.
    NevDiagnostics::setEnabled(false);
    std::vector<double> info;
    std::vector<double> onOpen;
    NevCommandController ctl;
    ctl.setIpAddr(PelIpAddr(0x7F000015));
    bool answered = false;
    QObject::connect(&ctl, &NevCommandController::enquireResponse, [&](auto) { answered = true; });
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!ctl.connectToCncPort())
            break;
        NevEnquireCmd cmd;
        answered = false;
        ctl.sendCommand(cmd);
        if (!Bench::waitUntil([&] { return answered; }, 2000))
            break;
        ctl.closeConnection();
        info.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // And the enquiry alone on a connection kept open.
    if (ctl.connectToCncPort()) {
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            NevEnquireCmd cmd;
            answered = false;
            ctl.sendCommand(cmd);
            if (!Bench::waitUntil([&] { return answered; }, 2000))
                break;
            onOpen.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    sim.terminate();
    sim.waitForFinished(3000);

    std::printf("round trip: %d enquiries against recsim on loopback (median / 95th percentile)\n", rounds);
    std::printf("  baseline  bare socket: connect, enquire, close   %7.3f / %7.3f ms  (%zu)\n", median(bare),
                percentile95(bare), bare.size());
    std::printf("  measured  info: connect, enquire, close          %7.3f / %7.3f ms  (%zu)\n", median(info),
                percentile95(info), info.size());
    std::printf("  measured  enquiry on an open connection          %7.3f / %7.3f ms  (%zu)\n", median(onOpen),
                percentile95(onOpen), onOpen.size());
    if (!bare.empty() && !info.empty()) {
        std::printf("  ratio info / bare socket  %.2f   info median %.3f ms (target < 5 ms)\n",
                    median(info) / median(bare), median(info));
        Bench::figure("info round trip (median)", median(info), "ms", "bare socket, same exchange", median(bare),
                      median(info) / median(bare), "< 5 ms", median(info) < 5.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 2.0;
    const QStringList args = app.arguments();
    const int i = args.indexOf("--seconds");
    if (i > 0 && i + 1 < args.size())
        seconds = args.at(i + 1).toDouble();
    // --decode-only: the decoder alone, for a profiler.
    const bool decodeOnly = args.contains("--decode-only");
    decodeBenchmark(seconds, decodeOnly);
    if (!decodeOnly)
        roundTripBenchmark(500);
    return 0;
}
