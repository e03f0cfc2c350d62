// SPDX-License-Identifier: MIT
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
#include "nevenquirecmd.h"
#include "nevframepump.h"
#include "nevjobsetupcmd.h"

#include "nevauxmsgtag.h"
#include "nevauxpintag.h"
#include "nevdutycycleacttag.h"
#include "nevdutycycleigntimetag.h"
#include "nevdutycycletimetag.h"
#include "nevfftaccumtag.h"
#include "nevfftproctag.h"
#include "nevfftweighttag.h"
#include "nevlogstarttimetag.h"
#include "nevptsbtwffttag.h"
#include "nevptsperffttag.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "nevspecreftag.h"
#include "nevspecsampratetag.h"
#include "nevwavbitdepthtag.h"
#include "nevwavbyteordertag.h"
#include "nevwavgaintag.h"
#include "nevwavloglentag.h"
#include "nevwavlogmodetag.h"
#include "nevwavsampleratetag.h"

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

// Builds one wire frame: 0x2A, the code, the payload length low byte first, the payload, then the
// CRC of all of that, low byte first. A frame is therefore its payload plus 6 bytes, which
// buildStream and both ring readers rely on. The length field has 16 bits, so the payload has to
// stay below 64 KiB.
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

// Writes a field of exactly width bytes. Shorter text is filled up with zeros; longer text is cut
// and then has no terminator, so a reader must stop at the width as well as at a zero.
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
    const std::vector<std::pair<uint16_t, uint32_t>> tags = {{2, 64000}, {3, uint32_t(-20)}, {4, 1024}, {5, 512},
        {9, 1}, {10, 10}, {11, 600}, {12, 300}, {14, 512000}, {15, 24}, {16, 12}, {18, 1}, {19, 10}};
    std::vector<uint8_t> p;
    // The payload opens with two 16-bit words, the setup type and the number of tags. Each tag
    // then takes 8 bytes: key, value length 4, 32-bit value. The 13 tags give 4 + 13 * 8 = 108
    // bytes, or a frame of 114.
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
    // The order and widths of these fields fix the offsets that minimalDecode reads: the serial at
    // 0, the texts at 2 and 10, single bytes from 28, the model at 53. The payload is 65 bytes and
    // the frame 71. A field added or resized here moves everything behind it.
    put16(p, 1001);
    putText(p, "V3.14.2", 8);
    // The text has 20 characters and the field 18, so the seconds are cut off and the field
    // carries no terminating zero.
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
    // Appends whole groups of job, enquiry, job, 114 + 71 + 114 = 299 bytes, so the stream ends on
    // a frame boundary and may pass the target by up to 298 bytes. For 8 MiB that makes 28,056
    // groups: 8,388,744 bytes, 84,168 responses and 729,456 tags.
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

struct Decoded
{
    // Totals of one pass over the stream. sameWork compares them, so a decoder that drops a
    // response or a tag is caught before its speed is reported.
    size_t messages = 0;
    size_t tags = 0;
    size_t serials = 0; // sum of the enquiries' serial numbers
};

Decoded decodeOnce(const Stream& s)
{
    CircularByteBuffer ring(65536);
    NevControlProcessor processor;
    ControlResponseEvent event(&ring);
    Decoded d;
    for (size_t off = 0; off < s.bytes.size(); off += kChunk) {
        ring.write(s.bytes.data() + off, std::min(kChunk, s.bytes.size() - off));
        // The ring, processor and event live across all chunks, because a 4 KiB piece usually ends
        // inside a frame and its remainder arrives with the next write. The callback owns each
        // message it is handed.
        NevFramePump::drain(processor, event, [&d](NevControlMessage* m) {
            // The command code decides which class the payload is cast to; the casts are
            // unchecked, so the test has to come first.
            if (m->payload()->commandCode() == NevJobSetupCmd::Code)
                d.tags += static_cast<NevJobSetupCmd*>(m->payload())->jobSetup().size();
            else if (m->payload()->commandCode() == NevEnquireCmd::Code)
                d.serials += static_cast<NevEnquireCmd*>(m->payload())->serial();
            // The payload is reached through the message, so it has to be deleted before the
            // message is.
            delete m->payload();
            delete m;
            ++d.messages;
        });
    }
    return d;
}

// ---- the baseline decoder ------------------------------------------------
// The least a decoder can do and still hand out what ours does: the same
// frames cut from the same ring in the same pieces, a job setup as the same
// NevJobSetupCmd holding the same map of shared tags (one make_shared each),
// an enquiry as a heap object of the same fields (the class keeps its
// fields private). Fields are read straight from the frame's bytes.

struct EnquiryFields
{
    uint16_t serial = 0;
    std::string firmwareVer, buildDate;
    uint8_t devType = 0, status = 0, enqVersion = 0;
    int16_t sensitivity = 0, temperature = 0;
    uint16_t humidity = 0;
    uint8_t battStat = 0, battPercent = 0, hardwareRev = 0, linkType = 0;
    std::string firmwareRel;
    uint8_t syncStat = 0, timeSrc = 0;
    std::string modelString;
};

// Narrows the raw 32-bit value to the tag's own value type. The reference level -20 travels as
// 0xFFFFFFEC and becomes -20 again when that type is signed.
template <typename T>
std::shared_ptr<NevJobSettingsTag> makeTag(uint32_t v)
{
    return std::make_shared<T>(static_cast<typename T::ValueType>(v));
}

using TagMaker = std::shared_ptr<NevJobSettingsTag> (*)(uint32_t);
// Indexed by the tag's key on the wire, 0 to 20, so the order is part of the protocol: key 14
// makes a NevWavSampleRateTag, key 15 a NevWavBitDepthTag. Inserting or removing an entry in the
// middle would give every later key the wrong class.
const TagMaker kMakers[] = {
    &makeTag<NevAuxPinTag>,
    &makeTag<NevLogStartTimeTag>,
    &makeTag<NevSpecSampRateTag>,
    &makeTag<NevSpecRefTag>,
    &makeTag<NevPtsPerFftTag>,
    &makeTag<NevPtsBtwFftTag>,
    &makeTag<NevFftProcTag>,
    &makeTag<NevFftAccumTag>,
    &makeTag<NevFftWeightTag>,
    &makeTag<NevSpecLogModeTag>,
    &makeTag<NevSpecLogLenTag>,
    &makeTag<NevDutyCycleTimeTag>,
    &makeTag<NevDutyCycleActTag>,
    &makeTag<NevDutyCycleIgnTimeTag>,
    &makeTag<NevWavSampleRateTag>,
    &makeTag<NevWavBitDepthTag>,
    &makeTag<NevWavGainTag>,
    &makeTag<NevWavByteOrderTag>,
    &makeTag<NevWavLogModeTag>,
    &makeTag<NevWavLogLenTag>,
    &makeTag<NevAuxMsgTag>,
};

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
// Joins two little-endian halves: 00 FA 00 00 gives 64000. The upper half is widened to uint32_t
// before the shift, since a uint16_t would be promoted to int and overflow from 0x8000 up.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16);
}

std::string text(const uint8_t* p, size_t width)
{
    // Stops at the first zero or at the width, whichever comes first, so a field filled to its
    // last byte is not read beyond its end.
    size_t n = 0;
    while (n < width && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Decodes one payload of n bytes, without header or CRC, and adds it to d. A payload too short for
// its code, or with another code, adds no tags or serial but still counts as a message.
void minimalDecode(uint8_t code, const uint8_t* p, size_t n, Decoded& d)
{
    if (code == NevJobSetupCmd::Code && n >= 4) {
        JobSettingsMap tags;
        const uint16_t count = le16(p + 2);
        size_t at = 4;
        // Both the announced count and the bytes present limit the loop. With 13 tags and n = 108
        // the last entry starts at 100 and ends exactly at 108. The step of 8 takes each value to
        // be 4 bytes long, as jobSetupResponse writes them.
        for (uint16_t i = 0; i < count && at + 8 <= n; ++i, at += 8) {
            const uint16_t key = le16(p + at);
            // Keys beyond the table are skipped. The hint at the end makes insertion cheap as long
            // as the keys arrive in ascending order, as they do in this stream.
            if (key < sizeof(kMakers) / sizeof(kMakers[0]))
                tags.emplace_hint(tags.end(), key, kMakers[key](le32(p + at + 4)));
        }
        d.tags += tags.size();
        // Built and destroyed at once, so that the cost of the command object counts in the
        // baseline as it does in decodeOnce.
        delete new NevJobSetupCmd(tags, JobSetupType(le16(p)));
    } else if (code == NevEnquireCmd::Code && n >= 53) {
        // The 53 bytes required above cover the fixed fields, whose last offset is 52; none of the
        // reads up to timeSrc needs a check of its own.
        auto* e = new EnquiryFields;
        e->serial = le16(p);
        e->firmwareVer = text(p + 2, 8);
        e->buildDate = text(p + 10, 18);
        e->devType = p[28];
        e->status = p[29];
        // Bytes 30 and 31, written as a zero word by enquiryResponse, are passed over.
        e->enqVersion = p[32];
        // The cast restores the sign: -165 is sent as 65371 and comes back as -165.
        e->sensitivity = int16_t(le16(p + 33));
        e->temperature = int16_t(le16(p + 35));
        e->humidity = le16(p + 37);
        e->battStat = p[39];
        e->battPercent = p[40];
        e->hardwareRev = p[41];
        e->linkType = p[42];
        e->firmwareRel = text(p + 43, 8);
        e->syncStat = p[51];
        e->timeSrc = p[52];
        // The model name takes whatever follows the fixed part, here 65 - 53 = 12 bytes; at n = 53
        // it is empty.
        e->modelString = text(p + 53, n - 53);
        d.serials += e->serial;
        delete e;
    }
    ++d.messages;
}

Decoded minimalDecodeOnce(const Stream& s)
{
    CircularByteBuffer ring(65536);
    // Has to hold a whole frame including header and CRC. The largest in this stream is 114 bytes.
    uint8_t frameBytes[1024];
    Decoded d;
    for (size_t off = 0; off < s.bytes.size(); off += kChunk) {
        ring.write(s.bytes.data() + off, std::min(kChunk, s.bytes.size() - off));
        while (ring.count >= 4) {
            uint8_t head[4];
            // The header is peeked at, not taken, so that when the rest of the frame has not
            // arrived the loop can leave the ring untouched and start again from the same header
            // after the next write.
            ring.peek(head, 4);
            const size_t length = le16(head + 2);
            if (ring.count < 4 + length + 2)
                break;
            // Payload and CRC leave the ring together with the header, which puts the next frame's
            // header at the front. The CRC bytes are not compared here.
            ring.read(frameBytes, 4 + length + 2);
            minimalDecode(head[1], frameBytes + 4, length, d);
        }
    }
    return d;
}

// The same bytes through the ring in the same pieces, without decoding.
size_t copyFramesOnce(const Stream& s, std::vector<uint8_t>& sink)
{
    CircularByteBuffer ring(65536);
    // Position in the stream, kept across chunks: a frame may be split between any two of its
    // pieces, and the copy resumes at the piece it was waiting for.
    size_t frameIndex = 0;
    size_t stage = 0; // 0 header, 1 payload, 2 CRC
    size_t checksum = 0;
    for (size_t off = 0; off < s.bytes.size(); off += kChunk) {
        ring.write(s.bytes.data() + off, std::min(kChunk, s.bytes.size() - off));
        for (;;) {
            // The length is looked up only in the payload stage. After the last frame frameIndex
            // equals the number of frames, but the stage is back at 0 and the empty ring ends the
            // loop before the list is read again.
            const size_t want = stage == 0 ? 4 : stage == 1 ? s.payloadLengths[frameIndex] : 2;
            if (ring.count < want)
                break;
            ring.read(sink.data(), want);
            // Using a byte of every piece gives the copy a result that the caller can keep, so it
            // cannot be dropped as unused.
            checksum += sink[0];
            if (++stage == 3) {
                stage = 0;
                ++frameIndex;
            }
        }
    }
    return checksum;
}

template <typename F>
double rateMBps(const Stream& s, double seconds, F run)
{
    // Repeats whole passes until the time is up, at least one even for zero seconds. The time is
    // read again after the loop, so the final pass counts with its full duration. MB means 10^6
    // bytes: ten passes over 8,388,744 bytes in 2 s give 41.9 MB/s.
    QElapsedTimer t;
    t.start();
    int rounds = 0;
    do {
        run();
        ++rounds;
    } while (t.nsecsElapsed() < qint64(seconds * 1e9));
    return double(s.bytes.size()) * rounds / (double(t.nsecsElapsed()) / 1e9) / 1e6;
}

bool sameWork(const char* what, const Decoded& got, const Decoded& expected, size_t messages)
{
    if (got.messages == messages && got.tags == expected.tags && got.serials == expected.serials)
        return true;
    // Serial sums are not printed, so a failure that shows matching responses and tags means the
    // serials differ.
    std::printf("  FAILED  %s decoded %zu of %zu responses, %zu tags (expected %zu)\n", what, got.messages, messages,
        got.tags, expected.tags);
    return false;
}

bool decodeBenchmark(double seconds, bool decodeOnly)
{
    NevDiagnostics::setEnabled(false);
    const Stream s = buildStream(8 << 20);
    std::vector<uint8_t> sink(65536);
    // Volatile, so that every pass has a visible effect and the compiler has to keep the work
    // being timed.
    volatile size_t keep = 0;
    // Returns before the baseline and the comparison run, which leaves the decoder as the only one
    // working on the stream.
    if (decodeOnly) {
        const double decode = rateMBps(s, seconds, [&] { keep = keep + decodeOnce(s).messages; });
        std::printf("  measured  NevControlProcessor decode             %9.1f MB/s\n", decode);
        return true;
    }
    // Both decoders must hand out every response with all its tags.
    const Decoded reference = minimalDecodeOnce(s);
    const size_t responses = s.payloadLengths.size();
    // Comparing the reference with itself tests just its number of responses against the stream;
    // the second call then holds the processor to the same tags and serials. Neither pass is
    // timed.
    if (!sameWork("baseline decoder", reference, reference, responses) ||
        !sameWork("NevControlProcessor", decodeOnce(s), reference, responses))
        return false;

    const double pieces = rateMBps(s, seconds, [&] { keep = keep + copyFramesOnce(s, sink); });
    const double minimal = rateMBps(s, seconds, [&] { keep = keep + minimalDecodeOnce(s).messages; });
    const double decode = rateMBps(s, seconds, [&] { keep = keep + decodeOnce(s).messages; });
    std::printf(
        "decode: %zu bytes, %zu responses (%zu tags), in 4 KiB reads\n", s.bytes.size(), responses, reference.tags);
    std::printf("  baseline  decoder building the same objects      %9.1f MB/s\n", minimal);
    std::printf("  measured  NevControlProcessor decode             %9.1f MB/s\n", decode);
    std::printf("  for comparison: copy through the ring, frame by frame %9.1f MB/s\n", pieces);
    std::printf("  ratio decode / same-objects decoder  %.3f  (target >= 0.8)\n", decode / minimal);
    std::printf("  ratio decode / frame-by-frame copy   %.3f\n", decode / pieces);
    // A baseline of 500 MB/s and a decode of 420 give 0.84, which meets the target. A missed
    // target is recorded but does not change the return value; only differing work does.
    Bench::figure("response decode", decode, "MB/s", "decoder building the same objects", minimal, decode / minimal,
        "ratio >= 0.8", decode / minimal >= 0.8);
    return true;
}

// ---- round trip ----------------------------------------------------------

double median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's samples keep their order. With an even number it takes
    // the upper of the two middle values: index 250 of 500.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For 500 samples the index is 475, the 476th smallest; no interpolation is done.
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

void roundTripBenchmark(int rounds)
{
    const QString recsim = QCoreApplication::applicationDirPath() + "/recsim";
    if (!QFile::exists(recsim)) {
        std::printf("round trip: skipped, no %s\n", qPrintable(recsim));
        return;
    }
    // Declared before the process, hence destroyed after it: the fleet file stays in place for as
    // long as the simulator object exists.
    QTemporaryDir dir;
    const QString fleetPath = dir.filePath("fleet.json");
    QFile fleet(fleetPath);
    fleet.open(QIODevice::WriteOnly);
    fleet.write(R"([{"serial": 1001, "type": 5, "mac": "00:1a:2b:3c:4d:01", "ip": "127.0.0.21",
                     "mode": "static", "modelString": "HF-200 deep", "enqSections": 5}])");
    // Closing flushes the file, which must be complete before the simulator opens it.
    fleet.close();

    QProcess sim;
    // Passes the simulator's errors through to the terminal while its standard output stays
    // readable here, where the wait below looks for a first line.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(recsim, {"--fleet", fleetPath});
    if (!sim.waitForStarted(5000) ||
        !Bench::waitUntil([&] { return sim.canReadLine() || sim.state() != QProcess::Running; }, 10000)) {
        std::printf("round trip: skipped, recsim did not start\n");
        return;
    }

    const QString host = "127.0.0.21";
    // A frame without payload: 0x2A, code 0x45, length 0, then the two CRC bytes.
    const QByteArray enquiry = QByteArray::fromHex("2a45000019cd");

    // Baseline: a bare socket that connects, sends the six enquiry bytes and
    // waits for the whole response frame, then closes.
    std::vector<double> bare;
    // A failed connection ends the series early; the number of samples is printed beside the
    // medians so that this shows.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QTcpSocket s;
        s.connectToHost(host, 50000);
        if (!s.waitForConnected(2000))
            break;
        s.write(enquiry);
        QByteArray got;
        // The size test comes first because the length bytes exist only once four bytes are in.
        // For the 65-byte enquiry payload the loop waits for 71 bytes. The uchar casts keep length
        // bytes of 0x80 and above from turning negative.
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
        // Cleared before sending; otherwise the true left by the previous round would end the wait
        // at once.
        answered = false;
        ctl.sendCommand(cmd);
        if (!Bench::waitUntil([&] { return answered; }, 2000))
            break;
        ctl.closeConnection();
        info.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // And the enquiry alone on a connection kept open.
    if (ctl.connectToCncPort()) {
        // The connection is made outside the timer, so these samples hold the enquiry and its
        // decoded answer without the cost of connecting and closing.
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
    // Both series need a sample, or the ratio would divide by a median of 0. The pass mark applies
    // to the info median alone; the ratio is reported beside it.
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
    // indexOf gives -1 when the option is absent, and index 0 is the program's name. Text that is
    // not a number turns into 0 seconds, which still measures one pass.
    if (i > 0 && i + 1 < args.size())
        seconds = args.at(i + 1).toDouble();
    // --decode-only: the decoder alone, for a profiler.
    const bool decodeOnly = args.contains("--decode-only");
    // Only a mismatch in the decoded work makes the program fail. The round trip may be skipped or
    // miss its target and the exit status stays 0.
    if (!decodeBenchmark(seconds, decodeOnly))
        return 1;
    if (!decodeOnly)
        roundTripBenchmark(500);
    return 0;
}
