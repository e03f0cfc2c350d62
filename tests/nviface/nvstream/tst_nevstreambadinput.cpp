// SPDX-License-Identifier: MIT
#include "circularbytebuffer.h"
#include "nevamplscalingchunkv0.h"
#include "nevdeviceinfochunkv0.h"
#include "nevdeviceinfochunkv1.h"
#include "neveventkeychunkv0.h"
#include "neveventkeychunkv1.h"
#include "nevfftsetupchunkv0.h"
#include "nevfftsetupchunkv1.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamdatachunkv0.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "nevstreamframe.h"
#include "nevstreamnotifypayload.h"
#include "nevstreamprocessor.h"
#include "nevstreamstatuschunkv0.h"
#include "nevwavsetupchunk.h"
#include "streaminputevent.h"
#include "streamtestutil.h"

#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

// A block whose last byte sits right before an inaccessible page: a reader
// that touches one byte past the end of its input faults at once.
class GuardedBlock
{
public:
    // Maps a whole number of usable pages plus one extra page, then removes all access to the
    // extra one. mprotect() works on page boundaries, so the usable size has to be a multiple of
    // the page size.
    GuardedBlock()
    {
        m_page = size_t(sysconf(_SC_PAGESIZE));
        m_usable = ((NevStreamFrame::MAX_PAYLOAD + m_page - 1) / m_page) * m_page;
        void* p = mmap(nullptr, m_usable + m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = static_cast<uint8_t*>(p);
        mprotect(m_base + m_usable, m_page, PROT_NONE);
    }
    ~GuardedBlock() { munmap(m_base, m_usable + m_page); }

    // Copies the input so that its last byte is the last accessible one; n may not exceed
    // m_usable. All calls share the block, so a new call overwrites the bytes of the one before.
    // With n at 0 the result points at the inaccessible page itself.
    const uint8_t* place(const uint8_t* data, size_t n)
    {
        uint8_t* at = m_base + m_usable - n;
        // An empty vector may hand over a null pointer, which memcpy() must not be given even for
        // zero bytes.
        if (n)
            std::memcpy(at, data, n);
        return at;
    }

private:
    size_t m_page = 0;
    size_t m_usable = 0;
    uint8_t* m_base = nullptr;
};

using Reader = std::function<void(const uint8_t*, size_t)>;

template <typename T>
Reader reader()
{
    // create() hands over ownership, and a rejected data chunk comes back as null, which delete
    // accepts.
    return [](const uint8_t* p, size_t n) { delete T::create(p, n); };
}

std::vector<std::pair<const char*, Reader>> allReaders()
{
    return {
        {"event key v0", reader<NevEventKeyChunkV0>()},
        {"event key v1", reader<NevEventKeyChunkV1>()},
        {"device info v0", reader<NevDeviceInfoChunkV0>()},
        {"device info v1", reader<NevDeviceInfoChunkV1>()},
        {"stream data v0", reader<NevStreamDataChunkV0>()},
        {"stream status", reader<NevStreamStatusChunkV0>()},
        {"wav setup", reader<NevWavSetupChunk>()},
        {"fft setup v0", reader<NevFftSetupChunkV0>()},
        {"fft setup v1", reader<NevFftSetupChunkV1>()},
        {"ampl scaling", reader<NevAmplScalingChunkV0>()},
        {"notify", reader<NevStreamNotifyPayload>()},
        {"data payload", reader<NevStreamDataPayload>()},
        {"event header", reader<NevStreamEventHeaderPayload>()},
    };
}

// Random bytes that often look like chunks, so that the payload readers go
// deep instead of stopping at the first byte.
std::vector<uint8_t> chunkishNoise(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> b(n);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(byte(rng));
    // Plants a type from 0x41 to 0x47 and a version from 0 to 2 at gaps of 1 to 30 bytes. The
    // condition is i + 1 < n because n - 1 would wrap around for an empty vector.
    for (size_t i = 0; i + 1 < n; i += 1 + size_t(byte(rng) % 30)) {
        b[i] = uint8_t(0x41 + byte(rng) % 7);
        b[i + 1] = uint8_t(byte(rng) % 3);
    }
    return b;
}

// readersOnTruncatedPayloads() depends on this order and these sizes: a 20-byte event key, then
// two 16-byte device chunks, the second of them the array master through channel 0xFF. One status
// chunk follows, so the channel count never exceeds 1.
std::vector<uint8_t> validHeader()
{
    const uint8_t fw[3] = {1, 2, 3};
    std::vector<uint8_t> b;
    NevStreamChunkWriter::eventKeyV1(b, 1, 2, 1);
    NevStreamChunkWriter::deviceInfoV1(b, 7, fw, 11, 0, 1);
    NevStreamChunkWriter::deviceInfoV1(b, 8, fw, 99, 0, 0xFF);
    NevStreamChunkWriter::streamStatus(b, 1, 2, 3, 4, 5, 1);
    NevStreamChunkWriter::wavSetup(b, 512000, 1, 0x83, 1);
    NevStreamChunkWriter::fftSetupV1(b, 1, 2, 3, 4, 5, 6, 7, 1);
    NevStreamChunkWriter::amplScaling(b, 1, 1, 3, 1, -1, 1, -1);
    return b;
}

// 476 frames of one 3-byte sample make 1428 bytes, the most a data chunk may hold. Samples start
// at byte 28, after the 16-byte key and the 12-byte chunk header.
std::vector<uint8_t> validData()
{
    std::vector<uint8_t> samples(1428, 0x33);
    std::vector<uint8_t> b;
    NevStreamChunkWriter::eventKeyV0(b, 1, 2);
    NevStreamChunkWriter::streamData(b, 0, 1, 0x03, 476, samples.data());
    return b;
}

} // namespace

// Drives the readers and then the stream processor with random, truncated and extreme input. The
// reader tests lean on GuardedBlock to turn an overread into a crash; the processor tests check
// that input is used up and the loops end.
class TestNevStreamBadInput : public QObject
{
    Q_OBJECT

private slots:
    void readersOnRandomBytes();
    void readersOnTruncatedPayloads();
    void extremeFields_data();
    void extremeFields();
    void processorOnRandomStream();
};

// There is nothing to compare: the test passes if no reader faults. Lengths 0 to 64 are tried one
// by one to hit the cuts inside the short fixed layouts, then 300 random lengths below 3000 go
// deeper. The seed is fixed, so a failure can be repeated.
void TestNevStreamBadInput::readersOnRandomBytes()
{
    DiagnosticsCapture quiet;
    GuardedBlock block;
    std::mt19937 rng(20240601);
    for (const auto& r : allReaders()) {
        for (size_t n = 0; n <= 64; ++n) {
            const std::vector<uint8_t> b = chunkishNoise(rng, n);
            r.second(block.place(b.data(), b.size()), b.size());
        }
        for (int i = 0; i < 300; ++i) {
            const std::vector<uint8_t> b = chunkishNoise(rng, size_t(rng() % 3000));
            r.second(block.place(b.data(), b.size()), b.size());
        }
    }
}

void TestNevStreamBadInput::readersOnTruncatedPayloads()
{
    DiagnosticsCapture quiet;
    GuardedBlock block;
    const std::vector<uint8_t> header = validHeader();
    for (size_t n = 0; n <= header.size(); ++n) {
        std::unique_ptr<NevStreamEventHeaderPayload> h(
            NevStreamEventHeaderPayload::create(block.place(header.data(), n), n));
        QVERIFY(h->numChannels() <= 1);
        // Until its channel byte arrives the master reads as channel 0.
        QVERIFY(h->deviceInfoChunks().size() <= 2);
        // The master is recognized by its channel, the 13th byte of its chunk, so the payload must
        // reach 20 + 16 + 13 = 49 bytes.
        QCOMPARE(h->isArray(), n >= 20 + 16 + 13);
    }
    const std::vector<uint8_t> data = validData();
    for (size_t n = 0; n <= data.size(); ++n) {
        std::unique_ptr<NevStreamDataPayload> d(NevStreamDataPayload::create(block.place(data.data(), n), n));
        // A payload reader takes up a chunk once 5 bytes of it are there, so the data chunk
        // appears at 21 bytes, before its header is complete.
        QCOMPARE(bool(d->data()), n >= 16 + 5);
        if (n >= 28) {
            // Only the whole 3-byte frames that arrived are held.
            const size_t frames = (n - 28) / 3;
            QCOMPARE(int(d->data()->numSamples()), int(frames));
            QCOMPARE(d->data()->dataSize(), frames * 3);
            for (size_t i = 0; i < frames * 3; ++i)
                QCOMPARE(int(d->data()->data()[i]), 0x33);
        }
    }
}

void TestNevStreamBadInput::extremeFields_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("data chunk, all fields at their maximum")
        << hexArg("31 2A 00 0E 42 00 FF FF FF FF FF FF FF FF FF FF FF FF");
    // The frame size is zero here although 65535 frames are announced, so a frame count taken by
    // dividing by it would fail.
    QTest::newRow("data chunk, zero channels, many samples")
        << hexArg("31 2A 00 0C 42 00 00 00 00 00 00 00 00 03 FF FF");
    QTest::newRow("zero-length frames") << hexArg("31 2A 00 00 32 2A 00 00 30 2A 00 00");
    QTest::newRow("header of 255 channels' status, cut") << hexArg("32 2A 00 05 43 FF FF FF FF");
}

void TestNevStreamBadInput::extremeFields()
{
    QFETCH(QByteArray, frame);
    DiagnosticsCapture quiet;
    CircularByteBuffer buf(65536);
    NevStreamProcessor proc;
    buf.write(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()));
    StreamInputEvent ev(&buf);
    int messages = 0;
    // The cap of 100 turns a processor that makes no progress into a failed check below instead of
    // a hang.
    for (int i = 0; i < 100 && !proc.outOfData(); ++i) {
        proc.dispatch(&ev);
        if (proc.isAtEndState() && proc.message()) {
            std::unique_ptr<NevStreamMessage> m(proc.takeMessage());
            // The message does not free its payload, so both have to be deleted, the payload first
            // while the message can still be asked for it.
            delete m->payload();
            ++messages;
        }
    }
    QVERIFY(proc.outOfData());
    QVERIFY(messages >= 1);
    QCOMPARE(int(buf.count), 0);
}

// Garbage mixed with frames of random payloads, including the longest a
// frame can announce, in pieces of random size: the processor must keep
// going, take every byte it is given, and never loop without progress.
void TestNevStreamBadInput::processorOnRandomStream()
{
    DiagnosticsCapture quiet;
    std::mt19937 rng(7);
    std::vector<uint8_t> s;
    int frames = 0;
    while (s.size() < 4000000) {
        const int kind = int(rng() % 4);
        if (kind == 0) {
            std::vector<uint8_t> g = chunkishNoise(rng, rng() % 50);
            // 0x2A is the second byte of a frame, so removing it keeps garbage from posing as a
            // frame start and swallowing real frames behind it.
            std::replace(g.begin(), g.end(), uint8_t(0x2A), uint8_t(0x2B));
            s.insert(s.end(), g.begin(), g.end());
        } else {
            const size_t len = rng() % 20 == 0 ? NevStreamFrame::MAX_PAYLOAD : rng() % 3000;
            const std::vector<uint8_t> payload = chunkishNoise(rng, len);
            NevStreamFrame::append(s, uint8_t(0x30 + rng() % 4), payload.data(), payload.size());
            ++frames;
        }
    }

    CircularByteBuffer buf(65536);
    NevStreamProcessor proc;
    size_t at = 0;
    long dispatches = 0;
    long reads = 0;
    int messages = 0;
    while (at < s.size()) {
        const size_t want = std::min<size_t>(1 + rng() % 9000, s.size() - at);
        const size_t k = buf.write(s.data() + at, want);
        at += k;
        ++reads;
        // Earlier rounds ended with outOfData() true, so the processor has to hear of the new
        // bytes before it is dispatched again.
        proc.notifyDataAvailable();
        StreamInputEvent ev(&buf);
        do {
            proc.dispatch(&ev);
            ++dispatches;
            if (proc.isAtEndState() && proc.message()) {
                std::unique_ptr<NevStreamMessage> m(proc.takeMessage());
                delete m->payload();
                ++messages;
            }
        } while (!proc.outOfData());
        // A full buffer would make the next write take nothing, and the outer loop would stop
        // advancing.
        QVERIFY(buf.count < buf.capacity);
    }
    // At most three steps per frame (sync, payload, end) and one idle step
    // per read.
    QVERIFY2(dispatches <= 3L * frames + 2 * reads, qPrintable(QString("%1 dispatches").arg(dispatches)));
    // Without this, a processor that threw away all its input would pass the checks above.
    QVERIFY(messages > frames / 2);
}

QTEST_GUILESS_MAIN(TestNevStreamBadInput)
#include "tst_nevstreambadinput.moc"
