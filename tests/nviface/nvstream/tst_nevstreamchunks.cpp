// SPDX-License-Identifier: MIT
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
#include "nevstreamnotifypayload.h"
#include "nevstreamstatuschunkv0.h"
#include "nevwavsetupchunk.h"
#include "streamtestutil.h"

#include <QtTest>

#include <memory>

namespace {

// Runs T::create() over the bytes and takes ownership of the result. A null result becomes an
// empty pointer, which is how a rejected data chunk shows. amplScaling() and wavSetup() pass a
// temporary that is gone before the fields are read, so those chunks must hold decoded values
// rather than point into b.
template <typename T>
std::unique_ptr<T> parse(const QByteArray& b)
{
    return std::unique_ptr<T>(T::create(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size())));
}

QString hexOf(const uint8_t* p, size_t n)
{
    return QString(QByteArray(reinterpret_cast<const char*>(p), int(n)).toHex());
}

// Chunks used to assemble payloads below.
const char* const KEY0_A = "41 00 00 10 5A 00 00 00 00 00 00 01 00 00 00 02";
// Timestamp 7 and sequence number 8, different from KEY0_A in both, so a test can tell which key
// survived.
const char* const KEY0_B = "41 00 00 10 00 00 00 07 00 00 00 00 00 00 00 08";
// Same fields as KEY0_B under version 2, which the payload readers do not support.
const char* const KEY2 = "41 02 00 10 00 00 00 07 00 00 00 00 00 00 00 08";
// Model 5, firmware 02 01 07, serial 0x04D2 = 1234, sensitivity 0xFF38 = -200. This 12-byte layout
// has no channel byte.
const char* const DEV0 = "44 00 00 0C 05 02 01 07 04 D2 FF 38";
const char* const DEV1_CH1 = "44 01 00 10 07 01 00 03 00 0B 00 10 01 00 00 00";
const char* const DEV1_CH2 = "44 01 00 10 07 01 00 03 00 0C 00 10 02 00 00 00";
// Channel 0xFF, the 13th byte, marks the array master; serial 0x0063 is 99.
const char* const DEV1_MASTER = "44 01 00 10 08 01 00 03 00 63 00 00 FF 00 00 00";
const char* const DEV3 = "44 03 00 10 07 01 00 03 00 0C 00 10 02 00 00 00";
// The three status chunks differ only in the channel, the 12th byte. They are 24 bytes long, which
// the skipped-byte counts further down rely on.
const char* const STAT_CH1 = "43 00 00 18 00 10 00 20 50 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00";
const char* const STAT_CH2 = "43 00 00 18 00 10 00 20 50 01 00 02 00 00 00 00 00 00 00 00 00 00 00 00";
const char* const STAT_CH3 = "43 00 00 18 00 10 00 20 50 01 00 03 00 00 00 00 00 00 00 00 00 00 00 00";
// Sample rate 0x0007D000 = 512000, gain 10, format 0x83, channel 1. In a format byte the low seven
// bits give the bytes per sample and the top bit means little-endian.
const char* const WAV = "45 00 00 0C 00 07 D0 00 00 0A 83 01";
// Sample rate 0x0000FA00 = 64000, then two-byte fields: 1024 points, reference level 0xFFF6 = -10,
// processing type 1, 512 samples between FFTs, accumulation count 16, weighting 2.
const char* const FFT0 = "46 00 00 14 00 00 FA 00 04 00 FF F6 00 01 02 00 00 10 00 02";
const char* const FFT2 = "46 02 00 14 00 00 FA 00 04 00 FF F6 00 01 02 00 00 10 00 02";
const char* const AMPL = "47 00 00 18 01 02 00 03 00 7F FF FF FF 80 00 00 00 00 27 10 FF FF D8 F0";
// One channel, 2 bytes per sample, 2 frames: 1 * 2 * 2 = 4 sample bytes after a 12-byte header, 16
// in total.
const char* const DATA = "42 00 00 10 00 00 00 00 01 02 00 02 01 02 03 04";

QByteArray join(std::initializer_list<const char*> chunks)
{
    QByteArray b;
    for (const char* c : chunks)
        b += hexArg(c);
    return b;
}

// Names the setup chunk in force. Wav is asked first, so if a later FFT chunk failed to displace
// an earlier wav one, the row expecting FFT would show wav and fail.
QString setupText(const NevStreamSetupContainer& s)
{
    if (s.wavSetup())
        return QString("wav %1").arg(s.wavSetup()->sampleRate());
    if (s.fftSetup())
        return QString("fft v%1 %2").arg(s.fftSetup()->version()).arg(s.fftSetup()->numPoints());
    return "none";
}

} // namespace

// Pins the byte layout of the chunks one type at a time, then the way the two payload readers
// combine chunks, and last that the writer agrees with the readers. The layout rows are literal
// hex, so they do not depend on the writer. Slots with a _data partner run once per row, and QTEST
// compares against the column it names in the current row.
class TestNevStreamChunks : public QObject
{
    Q_OBJECT

private slots:
    void eventKey_data();
    void eventKey();
    void deviceInfo_data();
    void deviceInfo();
    void streamData_data();
    void streamData();
    void streamDataLimit_data();
    void streamDataLimit();
    void streamStatus_data();
    void streamStatus();
    void amplScaling();
    void wavSetup();
    void fftSetup_data();
    void fftSetup();
    void notify_data();
    void notify();
    void dataPayload_data();
    void dataPayload();
    void eventHeader_data();
    void eventHeader();
    void writerMatchesReaders();
};

void TestNevStreamChunks::eventKey_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<uint>("timeStamp");
    QTest::addColumn<quint64>("seqNum");
    QTest::addColumn<int>("channel");

    // Version 0 carries no channel byte and reports channel 1.
    QTest::newRow("v0") << hexArg(KEY0_A) << 0 << 0x5A000000u << Q_UINT64_C(0x0000000100000002) << 1;
    QTest::newRow("v1 with channel") << hexArg("41 01 00 14 00 00 00 01 FF FF FF FF FF FF FF FE 04 AA AA AA") << 1 << 1u
                                     << Q_UINT64_C(0xFFFFFFFFFFFFFFFE) << 4;
    // The sequence number is cut after two of its eight bytes and reads as zero, while the
    // complete timestamp before it is kept.
    QTest::newRow("v0 cut short reads zero")
        << hexArg("41 00 00 10 00 00 00 07 00 00") << 0 << 7u << Q_UINT64_C(0) << 1;
    // The channel would be the 17th byte; without it the channel is 0, not the 1 that version 0
    // reports.
    QTest::newRow("v1 without channel byte")
        << hexArg("41 01 00 14 00 00 00 01 00 00 00 00 00 00 00 03") << 1 << 1u << Q_UINT64_C(3) << 0;
}

void TestNevStreamChunks::eventKey()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    // Both versions share this base, so the checks below are common. The object is deleted through
    // the base pointer, which needs a virtual destructor there.
    std::unique_ptr<NevEventKeyChunk> k;
    if (version == 0)
        k = parse<NevEventKeyChunkV0>(bytes);
    else
        k = parse<NevEventKeyChunkV1>(bytes);
    QCOMPARE(int(k->typecode()), 0x41);
    QCOMPARE(int(k->version()), version);
    QTEST(uint(k->timeStamp()), "timeStamp");
    QTEST(quint64(k->seqNum()), "seqNum");
    QTEST(int(k->channel()), "channel");
}

void TestNevStreamChunks::deviceInfo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("fwVer");
    QTest::addColumn<int>("serialNo");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<int>("channel");

    QTest::newRow("v0") << hexArg(DEV0) << 0 << 5 << "020107" << 1234 << -200 << 1;
    QTest::newRow("v1") << hexArg(DEV1_CH2) << 1 << 7 << "010003" << 12 << 16 << 2;
    // Read alone, a master chunk is an ordinary device chunk whose channel is 0xFF; setting it
    // apart is the header payload's work.
    QTest::newRow("v1 array master") << hexArg(DEV1_MASTER) << 1 << 8 << "010003" << 99 << 0 << 0xFF;
    // 0xFFFF must come out as 65535 and 0x8000 as -32768: the serial is unsigned, the sensitivity
    // signed.
    QTest::newRow("largest serial") << hexArg("44 00 00 0C FF 00 00 00 FF FF 80 00") << 0 << 255 << "000000" << 65535
                                    << -32768 << 1;
}

void TestNevStreamChunks::deviceInfo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    std::unique_ptr<NevDeviceInfoChunk> d;
    if (version == 0)
        d = parse<NevDeviceInfoChunkV0>(bytes);
    else
        d = parse<NevDeviceInfoChunkV1>(bytes);
    QCOMPARE(int(d->typecode()), 0x44);
    QCOMPARE(int(d->version()), version);
    QTEST(int(d->model()), "model");
    QTEST(hexOf(d->fwVer(), 3), "fwVer");
    QTEST(int(d->serialNo()), "serialNo");
    QTEST(int(d->sensitivity()), "sensitivity");
    QTEST(int(d->channel()), "channel");
}

void TestNevStreamChunks::streamData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("sampleNum");
    QTest::addColumn<int>("numChannels");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("numSamples");
    QTest::addColumn<QString>("samples");

    // Format 0x83 means 3 bytes, little-endian, so one frame of two channels is 6 bytes. The
    // samples come out in the order they arrived; the byte order is reported, not applied.
    QTest::newRow("24-bit little-endian, two channels")
        << hexArg("42 00 00 12 00 00 00 64 02 83 00 01 AA BB CC DD EE FF") << 100u << 2 << 24 << false << 1
        << "aabbccddeeff";
    QTest::newRow("16-bit big-endian") << hexArg(DATA) << 0u << 1 << 16 << true << 2 << "01020304";
    QTest::newRow("32-bit big-endian") << hexArg("42 00 00 14 FF FF FF FF 01 04 00 02 01 02 03 04 05 06 07 08")
                                       << 0xFFFFFFFFu << 1 << 32 << true << 2 << "0102030405060708";
    // Only the frames that came: frames of silence made up for the rest
    // would pass for samples.
    QTest::newRow("samples cut short keep the whole frames")
        << hexArg("42 00 00 10 00 00 00 09 01 02 00 02 01 02") << 9u << 1 << 16 << true << 1 << "0102";
    // 476 frames of 3 bytes are announced and 7 bytes came: 7 / 3 = 2 whole frames, and the
    // seventh byte is dropped.
    QTest::newRow("cut inside a frame") << hexArg("42 00 00 10 00 00 00 09 01 03 01 DC 01 02 03 04 05 06 07") << 9u << 1
                                        << 24 << true << 2 << "010203040506";
    // A frame takes 2 * 3 = 6 bytes and 5 came, so the chunk is kept with no samples.
    QTest::newRow("cut before the first frame")
        << hexArg("42 00 00 10 00 00 00 09 02 03 00 EE 01 02 03 04 05") << 9u << 2 << 24 << true << 0 << "";
    QTest::newRow("no samples") << hexArg("42 00 00 0C 00 00 00 05 01 02 00 00 77 77") << 5u << 1 << 16 << true << 0
                                << "";
}

void TestNevStreamChunks::streamData()
{
    QFETCH(QByteArray, bytes);
    auto c = parse<NevStreamDataChunkV0>(bytes);
    QVERIFY(c);
    QCOMPARE(int(c->typecode()), 0x42);
    QCOMPARE(int(c->version()), 0);
    QTEST(uint(c->sampleNum()), "sampleNum");
    QTEST(int(c->numChannels()), "numChannels");
    QTEST(int(c->bitDepth()), "bitDepth");
    QTEST(c->isBigEndian(), "bigEndian");
    QTEST(int(c->numSamples()), "numSamples");
    QTEST(hexOf(c->data(), c->dataSize()), "samples");
}

// The limit is 1428 sample bytes, counted as channels * bytes per sample * frames. Rows sit on it,
// 476 * 3, and just over it, 477 * 3 = 1431. Products of zero pass however large the other fields
// are.
void TestNevStreamChunks::streamDataLimit_data()
{
    QTest::addColumn<int>("numChannels");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("numSamples");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("1428 bytes, 24-bit") << 1 << 0x03 << 476 << true;
    QTest::newRow("1428 bytes, 2 x 24-bit little-endian") << 2 << 0x83 << 238 << true;
    QTest::newRow("1431 bytes") << 1 << 0x03 << 477 << false;
    QTest::newRow("1432 bytes, 4 x 32-bit") << 4 << 0x04 << 90 << false;
    // 255 * 127 * 65535 = 2122350975 bytes, the largest product these fields can form.
    QTest::newRow("largest fields") << 255 << 0xFF << 65535 << false;
    QTest::newRow("zero channels") << 0 << 0x03 << 65535 << true;
    // 0x80 is only the byte-order bit: the size in the low seven bits is 0, so the product is 0
    // and the chunk passes.
    QTest::newRow("zero bytes per sample") << 255 << 0x80 << 65535 << true;
}

void TestNevStreamChunks::streamDataLimit()
{
    QFETCH(int, numChannels);
    QFETCH(int, format);
    QFETCH(int, numSamples);
    QFETCH(bool, accepted);

    const size_t bytes = size_t(numChannels) * size_t(format & 0x7F) * size_t(numSamples);
    // A rejected chunk needs no samples behind it: the header decides.
    std::vector<uint8_t> samples(accepted ? bytes : 0, 0x5A);
    // The length field stays zero and the accepted rows still parse, so the limit is judged by the
    // three fields appended next, not by this one.
    QByteArray chunk = hexArg("42 00 00 00 00 00 00 01");
    chunk.append(char(numChannels)).append(char(format)).append(char(numSamples >> 8)).append(char(numSamples));
    chunk.append(reinterpret_cast<const char*>(samples.data()), int(samples.size()));

    DiagnosticsCapture out;
    auto c = parse<NevStreamDataChunkV0>(chunk);
    QCOMPARE(bool(c), accepted);
    if (accepted) {
        QCOMPARE(c->dataSize(), bytes);
        QVERIFY(std::all_of(c->data(), c->data() + bytes, [](uint8_t b) { return b == 0x5A; }));
        QVERIFY(out.text().isEmpty());
    } else {
        QCOMPARE(out.text(),
            QString("Stream data chunk announces %1 sample bytes, more than the 1428 a chunk "
                    "holds; chunk dropped.\n")
                .arg(bytes));
    }

    // The writer refuses what the reader rejects.
    std::vector<uint8_t> built;
    // For a rejected row samples is empty, so the writer has to refuse before it reads from the
    // pointer.
    QCOMPARE(NevStreamChunkWriter::streamData(
                 built, 1, uint8_t(numChannels), uint8_t(format), uint16_t(numSamples), samples.data()),
        accepted);
}

void TestNevStreamChunks::streamStatus_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("humidity");
    QTest::addColumn<int>("batteryPercent");
    QTest::addColumn<int>("batteryStat");
    QTest::addColumn<int>("dataEpoch");
    QTest::addColumn<int>("channel");

    // 0xFF9C is temperature -100. The channel byte is zero and is reported as channel 1.
    QTest::newRow("channel 0 reads as 1")
        << hexArg("43 00 00 18 FF 9C 00 37 50 01 02 00 00 00 00 00 00 00 00 00 00 00 00 00") << 0 << -100 << 55 << 80
        << 1 << 2 << 1;
    // 0xFFFF reads as humidity 65535 but 0xFF as battery -1: humidity is unsigned, the battery
    // percentage signed.
    QTest::newRow("negative battery, channel 4")
        << hexArg("43 00 00 18 01 00 FF FF FF 03 09 04 00 00 00 00 00 00 00 00 00 00 00 00") << 0 << 256 << 65535 << -1
        << 3 << 9 << 4;
    // Version 2 is reported as it came and read with the same layout. The EE bytes show that what
    // follows the channel does not leak into the fields.
    QTest::newRow("later version, same layout")
        << hexArg("43 02 00 18 00 14 00 0A 64 00 00 07 EE EE EE EE EE EE EE EE EE EE EE EE") << 2 << 20 << 10 << 100
        << 0 << 0 << 7;
}

void TestNevStreamChunks::streamStatus()
{
    QFETCH(QByteArray, bytes);
    auto s = parse<NevStreamStatusChunkV0>(bytes);
    QCOMPARE(int(s->typecode()), 0x43);
    QTEST(int(s->version()), "version");
    QTEST(int(s->temperature()), "temperature");
    QTEST(int(s->humidity()), "humidity");
    QTEST(int(s->batteryPercent()), "batteryPercent");
    QTEST(int(s->batteryStat()), "batteryStat");
    QTEST(int(s->dataEpoch()), "dataEpoch");
    QTEST(int(s->channel()), "channel");
}

void TestNevStreamChunks::amplScaling()
{
    // The channel byte is 0 and reads as 1. Counts and amplitudes are signed 32-bit values:
    // 0xFF800000 is -8388608, the lowest 24-bit number, and 0xFFFFD8F0 is -10000.
    auto a =
        parse<NevAmplScalingChunkV0>(hexArg("47 05 00 18 00 02 00 03 00 7F FF FF FF 80 00 00 00 00 27 10 FF FF D8 F0"));
    QCOMPARE(int(a->typecode()), 0x47);
    QCOMPARE(int(a->version()), 5);
    QCOMPARE(int(a->channel()), 1);
    QCOMPARE(int(a->units()), 2);
    QCOMPARE(int(a->bytesPerSamp()), 3);
    QCOMPARE(a->maxCount(), 8388607);
    QCOMPARE(a->minCount(), -8388608);
    QCOMPARE(a->maxAmplitude(), 10000);
    QCOMPARE(a->minAmplitude(), -10000);
}

void TestNevStreamChunks::wavSetup()
{
    auto w = parse<NevWavSetupChunk>(hexArg("45 03 00 0C 00 07 D0 00 00 0A 83 02"));
    QCOMPARE(int(w->typecode()), 0x45);
    QCOMPARE(int(w->version()), 3);
    QCOMPARE(w->sampleRate(), 512000u);
    QCOMPARE(int(w->gain()), 10);
    QCOMPARE(int(w->bitDepth()), 24);
    QVERIFY(!w->isBigEndian());
    QCOMPARE(int(w->channel()), 2);

    // Format 0x02 has the top bit clear, so the samples are big-endian, 2 bytes each.
    auto be = parse<NevWavSetupChunk>(hexArg("45 00 00 0C 00 00 3E 80 00 01 02 01"));
    QCOMPARE(be->sampleRate(), 16000u);
    QCOMPARE(int(be->bitDepth()), 16);
    QVERIFY(be->isBigEndian());
}

void TestNevStreamChunks::fftSetup_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("channel");

    // The 20-byte layout ends before a channel byte, and the channel reads 0, whereas event key
    // and device chunks of version 0 report 1.
    QTest::newRow("v0") << hexArg(FFT0) << 0 << 0;
    QTest::newRow("v1") << hexArg("46 01 00 18 00 00 FA 00 04 00 FF F6 00 01 02 00 00 10 00 02 05 00 00 00") << 1 << 5;
    // Type and version come from the class, whatever the bytes said.
    QTest::newRow("v1 reader over odd type bytes")
        << hexArg("00 07 00 18 00 00 FA 00 04 00 FF F6 00 01 02 00 00 10 00 02 05 00 00 00") << 1 << 5;
}

void TestNevStreamChunks::fftSetup()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    std::unique_ptr<NevFftSetupChunk> f;
    if (version == 0)
        f = parse<NevFftSetupChunkV0>(bytes);
    else
        f = parse<NevFftSetupChunkV1>(bytes);
    QCOMPARE(int(f->typecode()), 0x46);
    QCOMPARE(int(f->version()), version);
    QCOMPARE(f->sampleRate(), 64000u);
    QCOMPARE(int(f->numPoints()), 1024);
    QCOMPARE(int(f->refLevel()), -10);
    QCOMPARE(int(f->procType()), 1);
    QCOMPARE(int(f->samplesBtwFfts()), 512);
    QCOMPARE(int(f->accumCount()), 16);
    QCOMPARE(int(f->weighting()), 2);
    QTEST(int(f->channel()), "channel");
}

void TestNevStreamChunks::notify_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << hexArg("00 00 00 00") << 0u << "No error.";
    QTest::newRow("1") << hexArg("00 00 00 01") << 1u << "No streaming connection availaible on this port.";
    QTest::newRow("2") << hexArg("00 00 00 02") << 2u << "Stream timeout.";
    QTest::newRow("3") << hexArg("00 00 00 03") << 3u << "Stream is stopped.";
    QTest::newRow("4") << hexArg("00 00 00 04") << 4u << "Invalid start message.";
    QTest::newRow("5") << hexArg("00 00 00 05") << 5u << "Device is logging, could not start stream.";
    // The first code without a text of its own; 9 and 0x05000000 get the same fallback.
    QTest::newRow("6") << hexArg("00 00 00 06") << 6u << "Unknown Stream Error.";
    QTest::newRow("9") << hexArg("00 00 00 09") << 9u << "Unknown Stream Error.";
    // Read in the wrong byte order these bytes would be 5 and pick the text for a logging device.
    QTest::newRow("big-endian, not little") << hexArg("05 00 00 00") << 0x05000000u << "Unknown Stream Error.";
    // Two of the four bytes came; the code reads as 0 and gets that code's text.
    QTest::newRow("cut short") << hexArg("00 00") << 0u << "No error.";
}

void TestNevStreamChunks::notify()
{
    QFETCH(QByteArray, bytes);
    auto n = parse<NevStreamNotifyPayload>(bytes);
    QTEST(uint(n->errorCode()), "code");
    QTEST(QString::fromStdString(n->errorStr()), "text");
}

void TestNevStreamChunks::dataPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("printed");

    // The key column is timestamp/sequence number in hex, so KEY0_A shows as 5a000000/100000002;
    // none stands for a chunk the payload does not hold. The last column is the whole diagnostic
    // output, empty where nothing should be reported.
    QTest::newRow("key and data") << join({KEY0_A, DATA}) << "5a000000/100000002"
                                  << "01020304"
                                  << "";
    QTest::newRow("data before key") << join({DATA, KEY0_A}) << "5a000000/100000002"
                                     << "01020304"
                                     << "";
    QTest::newRow("v1 key") << join({"41 01 00 14 00 00 00 03 00 00 00 00 00 00 00 04 02 00 00 00", DATA}) << "3/4"
                            << "01020304"
                            << "";
    // A second key or data chunk takes the place of the first, so KEY0_B gives 7/8 and the AA AA
    // samples are gone.
    QTest::newRow("later chunks replace earlier")
        << join({KEY0_A, "42 00 00 0E 00 00 00 00 01 02 00 01 AA AA", KEY0_B, DATA}) << "7/8"
        << "01020304"
        << "";
    // Below 5 bytes parsing does not start, and this produces no message.
    QTest::newRow("fewer than 5 bytes") << hexArg("41 00 00 10") << "none"
                                        << "none"
                                        << "";
    QTest::newRow("empty") << QByteArray() << "none"
                           << "none"
                           << "";
    QTest::newRow("v1 data chunk") << join({KEY0_A, "42 01 00 10 00 00 00 00 01 02 00 02 01 02 03 04"})
                                   << "5a000000/100000002"
                                   << "none"
                                   << "Unsupported data chunk version\n";
    // Parsing stops at the unknown type and does not use its length to step over it. The 24 bytes
    // counted are the 8 of that chunk plus the 16 of the valid DATA after it, which is not read
    // either.
    QTest::newRow("unknown type keeps what came before")
        << join({KEY0_A, "5A 00 00 08 01 02 03 04", DATA}) << "5a000000/100000002"
        << "none"
        << "Unknown chunk type in data Z. Skipping 24bytes.\n";
    // A type byte that is not printable is shown as \x07, so the raw control character stays out
    // of the message.
    QTest::newRow("unknown type shown escaped")
        << join({KEY0_A, "07 00 00 08 01 02 03 04", DATA}) << "5a000000/100000002"
        << "none"
        << "Unknown chunk type in data \\x07. Skipping 24bytes.\n";
    // The count covers the rejected chunk itself: 16 bytes of KEY2 and 16 of DATA.
    QTest::newRow("event key of unknown version ends parsing")
        << join({KEY2, DATA}) << "none"
        << "none"
        << "Unsupported event key chunk version 2 in data. Skipping 32bytes.\n";
    QTest::newRow("data chunk cut short")
        << join({KEY0_A, "42 00 00 10 00 00 00 00 01 02 00 02 01 02 03"}) << "5a000000/100000002"
        << "0102"
        << "Stream data chunk cut short: 3 of 4 sample bytes, 1 of 2 frames kept.\n";
    // 0x01DD is 477 frames of 3 bytes, 1431 in all. The chunk is dropped on its header alone, and
    // the key before it stays.
    QTest::newRow("oversized data chunk rejected")
        << join({KEY0_A, "42 00 00 00 00 00 00 00 01 03 01 DD 00 00 00 00"}) << "5a000000/100000002"
        << "none"
        << "Stream data chunk announces 1431 sample bytes, more than the 1428 a chunk holds; chunk dropped.\n";
}

void TestNevStreamChunks::dataPayload()
{
    QFETCH(QByteArray, payload);
    DiagnosticsCapture out;
    auto p = parse<NevStreamDataPayload>(payload);
    const QString key = p->eventKey()
        ? QString("%1/%2").arg(p->eventKey()->timeStamp(), 0, 16).arg(p->eventKey()->seqNum(), 0, 16)
        : "none";
    const QString data = p->data() ? hexOf(p->data()->data(), p->data()->dataSize()) : "none";
    QTEST(key, "key");
    QTEST(data, "data");
    QTEST(out.text(), "printed");
}

// Devices are listed by serial in order of arrival. numChannels counts status chunks, not devices;
// master is the array master's serial, or -1 where there must be none.
void TestNevStreamChunks::eventHeader_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("devices");
    QTest::addColumn<int>("numChannels");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("amplChunks");
    QTest::addColumn<int>("master");
    QTest::addColumn<QString>("printed");

    QTest::newRow("one recorder") << join({KEY0_A, DEV0, STAT_CH1, WAV, AMPL}) << "5a000000"
                                  << "1234" << 1 << "wav 512000" << 1 << -1 << "";
    QTest::newRow("three status chunks") << join({KEY0_A, STAT_CH1, STAT_CH2, STAT_CH3}) << "5a000000"
                                         << "" << 3 << "none" << 0 << -1 << "";
    // The master sits between the two recorders and must reach arrayMasterInfo() without showing
    // up among the devices.
    QTest::newRow("array master not among devices")
        << join({KEY0_A, DEV1_CH1, DEV1_MASTER, DEV1_CH2, STAT_CH1, STAT_CH2}) << "5a000000"
        << "11,12" << 2 << "none" << 0 << 99 << "";
    // Setup holds one chunk at a time, and the later one wins whichever kind it is; the next row
    // swaps the order.
    QTest::newRow("wav then fft keeps fft") << join({WAV, FFT0}) << "none"
                                            << "" << 0 << "fft v0 1024" << 0 << -1 << "";
    QTest::newRow("fft then wav keeps wav") << join({FFT0, WAV}) << "none"
                                            << "" << 0 << "wav 512000" << 0 << -1 << "";
    QTest::newRow("later event key replaces") << join({KEY0_A, KEY0_B}) << "7"
                                              << "" << 0 << "none" << 0 << -1 << "";
    // 0x42 prints as B. The 40 bytes are DATA's 16 and STAT_CH2's 24, so the second status chunk
    // is not counted.
    QTest::newRow("data chunk ends parsing")
        << join({KEY0_A, STAT_CH1, DATA, STAT_CH2}) << "5a000000"
        << "" << 1 << "none" << 0 << -1 << "Unknown chunk type in header B. Skipping 40bytes.\n";
    QTest::newRow("event key of unknown version")
        << join({STAT_CH1, KEY2, STAT_CH2}) << "none"
        << "" << 1 << "none" << 0 << -1 << "Unsupported event key chunk version 2 in header. Skipping 40bytes.\n";
    QTest::newRow("device information of unknown version")
        << join({DEV0, DEV3, DEV0}) << "none"
        << "1234" << 0 << "none" << 0 << -1
        << "Unsupported device information chunk version 3 in header. Skipping 28bytes.\n";
    // The rejected FFT chunk does not clear the wav setup read before it.
    QTest::newRow("fft setup of unknown version")
        << join({WAV, FFT2}) << "none"
        << "" << 0 << "wav 512000" << 0 << -1 << "Unsupported FFT setup chunk version 2 in header. Skipping 20bytes.\n";
    QTest::newRow("fewer than 5 bytes") << hexArg("43 00 00 18") << "none"
                                        << "" << 0 << "none" << 0 << -1 << "";
    // Six bytes of the second status chunk are enough to start reading it, so it counts as a
    // channel.
    QTest::newRow("last chunk cut short") << join({STAT_CH1, "43 00 00 18 00 10"}) << "none"
                                          << "" << 2 << "none" << 0 << -1 << "";
}

void TestNevStreamChunks::eventHeader()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, master);
    DiagnosticsCapture out;
    auto h = parse<NevStreamEventHeaderPayload>(payload);
    QStringList serials;
    for (const auto& d : h->deviceInfoChunks())
        serials << QString::number(d->serialNo());
    QTEST(h->eventKey() ? QString::number(h->eventKey()->timeStamp(), 16) : QString("none"), "key");
    QTEST(serials.join(","), "devices");
    QTEST(int(h->numChannels()), "numChannels");
    QCOMPARE(int(h->streamStatusChunks().size()), int(h->numChannels()));
    QTEST(setupText(h->streamSetupChunk()), "setup");
    QTEST(int(h->amplScalingChunks().size()), "amplChunks");
    QCOMPARE(h->isArray(), master >= 0);
    // arrayMasterInfo() is read only when a master is expected and isArray() has confirmed it.
    if (master >= 0)
        QCOMPARE(int(h->arrayMasterInfo()->serialNo()), master);
    QTEST(out.text(), "printed");
}

// The writer feeds the simulator and other tests; it must produce what the
// readers above were checked against.
void TestNevStreamChunks::writerMatchesReaders()
{
    // This chunk is compared byte for byte with literal hex; the ones after it are checked by
    // reading them back.
    std::vector<uint8_t> key;
    NevStreamChunkWriter::eventKeyV0(key, 0x5A000000, 0x0000000100000002ULL);
    QCOMPARE(key, hexBytes(KEY0_A));

    const uint8_t fw[3] = {1, 0, 3};
    std::vector<uint8_t> b;
    NevStreamChunkWriter::eventKeyV1(b, 77, 0x123456789AULL, 2);
    // Version 0 and version 1 devices share one header, with the master written between them, so
    // the device list below must keep arrival order and leave the master out.
    NevStreamChunkWriter::deviceInfoV0(b, 5, fw, 4321, -170);
    NevStreamChunkWriter::deviceInfoV1(b, 8, fw, 99, 0, 0xFF);
    NevStreamChunkWriter::deviceInfoV1(b, 7, fw, 11, -3, 1);
    NevStreamChunkWriter::streamStatus(b, -5, 40, 90, 1, 2, 1);
    NevStreamChunkWriter::streamStatus(b, -6, 41, 91, 1, 2, 2);
    NevStreamChunkWriter::amplScaling(b, 2, 1, 3, 8388607, -8388608, 150000, -150000);
    // Written before the wav setup, so the reader must end up with wav and without FFT.
    NevStreamChunkWriter::fftSetupV1(b, 64000, 1024, -10, 1, 512, 16, 2, 3);
    NevStreamChunkWriter::wavSetup(b, 512000, 4, 0x83, 1);

    auto h = std::unique_ptr<NevStreamEventHeaderPayload>(NevStreamEventHeaderPayload::create(b.data(), b.size()));
    QCOMPARE(int(h->eventKey()->version()), 1);
    QCOMPARE(h->eventKey()->timeStamp(), 77u);
    QCOMPARE(quint64(h->eventKey()->seqNum()), Q_UINT64_C(0x123456789A));
    QCOMPARE(int(h->eventKey()->channel()), 2);
    QCOMPARE(int(h->deviceInfoChunks().size()), 2);
    QCOMPARE(int(h->deviceInfoChunks()[0]->serialNo()), 4321);
    QCOMPARE(int(h->deviceInfoChunks()[0]->sensitivity()), -170);
    QCOMPARE(hexOf(h->deviceInfoChunks()[1]->fwVer(), 3), QString("010003"));
    QCOMPARE(int(h->deviceInfoChunks()[1]->channel()), 1);
    QVERIFY(h->isArray());
    QCOMPARE(int(h->arrayMasterInfo()->serialNo()), 99);
    QCOMPARE(int(h->numChannels()), 2);
    QCOMPARE(int(h->streamStatusChunks()[1]->temperature()), -6);
    QCOMPARE(int(h->streamStatusChunks()[1]->channel()), 2);
    QCOMPARE(h->amplScalingChunks()[0]->minAmplitude(), -150000);
    QCOMPARE(int(h->amplScalingChunks()[0]->channel()), 2);
    QVERIFY(!h->streamSetupChunk().fftSetup());
    QCOMPARE(h->streamSetupChunk().wavSetup()->sampleRate(), 512000u);
    QCOMPARE(int(h->streamSetupChunk().wavSetup()->bitDepth()), 24);

    std::vector<uint8_t> d;
    const uint8_t samples[6] = {1, 2, 3, 4, 5, 6};
    NevStreamChunkWriter::eventKeyV0(d, 9, 10);
    // Two channels of 3 bytes in 1 frame take exactly the 6 bytes of samples. The writer goes by
    // these fields, so the array must not be shorter than their product.
    QVERIFY(NevStreamChunkWriter::streamData(d, 480, 2, 0x03, 1, samples));
    auto p = std::unique_ptr<NevStreamDataPayload>(NevStreamDataPayload::create(d.data(), d.size()));
    QCOMPARE(quint64(p->eventKey()->seqNum()), Q_UINT64_C(10));
    QCOMPARE(p->data()->sampleNum(), 480u);
    QCOMPARE(int(p->data()->numChannels()), 2);
    QCOMPARE(hexOf(p->data()->data(), p->data()->dataSize()), QString("010203040506"));
}

QTEST_GUILESS_MAIN(TestNevStreamChunks)
#include "tst_nevstreamchunks.moc"
