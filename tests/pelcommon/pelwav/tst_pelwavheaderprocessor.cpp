// SPDX-License-Identifier: MIT
#include "peldiagnostics.h"
#include "circularbytebuffer.h"
#include "pelwavdatachunk.h"
#include "pelwavheaderprocessor.h"
#include "pelwavinfodatahci.h"
#include "pelwavinfodatahf.h"
#include "pelwavsetupdata.h"
#include "pelwavwriter.h"

#include <QtTest>

#include <iostream>
#include <memory>
#include <random>
#include <sstream>

namespace {

// Copies the value's bytes as they lie in memory. RIFF numbers are little-endian, so this fits a
// little-endian host: there 16 becomes 10 00 00 00.
QByteArray u32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

QByteArray u16(quint16 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}

// The extension counts all bytes after the basic 16, its own two-byte length field included, so it
// must be 0 or at least 2. With 2 the body has 18 bytes and the length field holds 0; with 22 it
// has 38 bytes and the field holds 20.
QByteArray fmtBody(quint16 channels, quint32 rate, quint16 bits, int extension = 0)
{
    // Byte rate and block size are derived, so they agree with the other fields: 1 channel at 8000
    // Hz and 16 bits gives 16000 bytes a second and 2 bytes a block.
    QByteArray b = u16(1) + u16(channels) + u32(rate) + u32(rate * channels * (bits / 8)) +
        u16(quint16(channels * (bits / 8))) + u16(bits);
    if (extension)
        b += u16(quint16(extension - 2)) + QByteArray(extension - 2, '\x55');
    return b;
}

QByteArray deviceInfo()
{
    // The explicit length keeps the closing NUL: 15 characters and the NUL make 16, and the whole
    // list body comes to 4 + 8 + 16 = 28 bytes.
    const QByteArray iart("Hydrel HF #1234\0", 16);
    return QByteArray("INFO") + "IART" + u32(quint32(iart.size())) + iart;
}

// RIFF header of a recorder-made file, its `data` header last.
QByteArray header(const QByteArray& info, const QByteArray& fmt, quint32 dataSize, const QByteArray& fmtCode = "fmt ")
{
    // With the 28-byte INFO body and a 16-byte format the result has 80 bytes: LIST at 12, its
    // body at 20, the format header at 48, its body at 56, the data header at 72. Tests that cut
    // or split the header depend on these places.
    return QByteArray("RIFF") + u32(dataSize + 36 + quint32(info.size())) + "WAVE" + "LIST" +
        u32(quint32(info.size())) + info + fmtCode + u32(quint32(fmt.size())) + fmt + "data" + u32(dataSize);
}

// Feeds the bytes in pieces of `step` and dispatches as an owner does.
struct Run
{
    // Runs the whole exchange in the constructor, so a test only inspects the members afterwards.
    // With empty input nothing is dispatched at all.
    explicit Run(const QByteArray& bytes, int step = 1024, size_t capacity = 1024)
        : ring(capacity)
    {
        // The processor's messages go to a local stream, which has to be swapped out again before
        // the constructor returns, or the diagnostics would keep a reference to a dead object.
        std::ostringstream quiet;
        std::ostream& old = PelDiagnostics::out();
        PelDiagnostics::setStream(quiet);
        while (!proc.isAtEndState()) {
            if (fed < bytes.size() && ring.freeSpace() > 0) {
                // A piece is limited by the step, the bytes left and the free space, so a step of
                // 4096 still puts at most 1024 bytes into the default ring.
                const int n = std::min<int>({step, int(bytes.size()) - fed, int(ring.freeSpace())});
                ring.write(reinterpret_cast<const uint8_t*>(bytes.constData()) + fed, size_t(n));
                fed += n;
            } else if (fed >= bytes.size() || ring.freeSpace() == 0) {
                // Reached with the processor short of its end state: the input is used up, or the
                // ring is full and a waiting processor will not empty it. Tests of incomplete
                // headers end here.
                break; // nothing more to give
            }
            WavReadEvent ev(&ring);
            // One piece can carry several chunks, so dispatching goes on until the processor asks
            // for more or ends. The cap turns a processor that spins without progress into a count
            // a test can check, instead of a hang.
            do {
                proc.dispatch(&ev);
                ++dispatches;
            } while (!proc.needMoreData() && !proc.isAtEndState() && dispatches < 100000);
        }
        PelDiagnostics::setStream(old);
    }

    CircularByteBuffer ring;
    PelWavHeaderProcessor proc;
    int dispatches = 0;
    // Bytes handed to the ring so far. Less what the ring still holds, this is what the processor
    // has taken.
    int fed = 0;
};

} // namespace

// QtTest runs the private slots in the order declared, and a slot whose name ends in _data
// supplies the rows for the test of the same name.
class TestPelWavHeaderProcessor : public QObject
{
    Q_OBJECT

private slots:
    void waitsForTwentyBytes();
    void readsWhatTheWriterWrote();
    void invalidCodes_data();
    void invalidCodes();
    void formatExtensionIsSkipped();
    void chunksInAnyOrder_data();
    void chunksInAnyOrder();
    void anyPieceSize_data();
    void anyPieceSize();
    void oversizedChunksNeverComplete_data();
    void oversizedChunksNeverComplete();
    void dispatchAfterEndRestarts();
    void badFilesNeverCrash();
};

void TestPelWavHeaderProcessor::waitsForTwentyBytes()
{
    // The first 20 bytes are the 12 of RIFF, size and WAVE plus the 8 of the first chunk header.
    // Cut at 19, the chunk's size lacks its last byte.
    const QByteArray bytes = header(deviceInfo(), fmtBody(1, 48000, 24), 0).left(19);
    CircularByteBuffer ring(1024);
    ring.write(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    PelWavHeaderProcessor proc;
    const auto before = proc.currentState();
    WavReadEvent ev(&ring);
    proc.dispatch(&ev);
    QVERIFY(proc.needMoreData());
    QVERIFY(proc.currentState() == before);
    // A processor that waits must leave the ring as it was, or the bytes it took would be missing
    // when it tries again.
    QCOMPARE(ring.count, uint64_t(19));
    QVERIFY(!proc.header());
}

// Writes a small file with the real writer and reads its header back, so that a change to the
// layout on one side alone shows up here.
void TestPelWavHeaderProcessor::readsWhatTheWriterWrote()
{
    QTemporaryDir dir;
    std::ostringstream quiet;
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(quiet);
    {
        PelWavWriter writer(60, dir.path().toStdString());
        PelWavInfoDataHCI info(1);
        info.setNumChannels(1);
        info.setFilename("ours");
        info.setCreator("PelWavLoggerV0  ");
        info.setTime(1487000000);
        info.setSerialNo(1234, 1);
        info.setDeviceType(5, 1);
        info.setVoltsPk(3);
        info.setSensitivity(uint16_t(-180), 1);
        // The setter takes an unsigned value, so -180 travels as 65356, its two's complement in 16
        // bits.
        info.setHumidity(455, 1);
        info.setTemperature(215, 1);
        info.setSeqNum(512000);
        PelWavSetupData setup;
        setup.setSampleRate(48000);
        setup.setBitDepth(24);
        QByteArray samples(3000, '\x11');
        PelWavDataChunk chunk;
        chunk.setBitDepth(24);
        chunk.setNumChannels(1);
        chunk.setNumSamples(1000);
        chunk.setData(reinterpret_cast<uint8_t*>(samples.data()));
        // The order matters: the device information comes first, then the format, then the
        // samples, as the parts stand in the file.
        for (PelWavEventData* d : std::initializer_list<PelWavEventData*> {&info, &setup, &chunk}) {
            WavStreamEvent ev(d);
            // One dispatch need not finish an event, so the same event is offered again until the
            // writer marks it handled.
            while (!ev.handled)
                writer.dispatch(&ev);
        }
        // The file is finished before it is read back; the sizes compared below cover the samples
        // too.
        writer.finishFile();
    }
    PelDiagnostics::setStream(old);
    QFile file(dir.filePath("ours.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 216 bytes are the header alone: 12 for RIFF, 8 + 164 for the INFO list, 8 + 16 for the
    // format and 8 for the data header.
    const QByteArray first = file.read(216);
    QCOMPARE(first.size(), 216);

    Run run(first);
    QVERIFY(run.proc.isAtEndState());
    QVERIFY(!run.proc.headerInvalid());
    QCOMPARE(run.ring.count, uint64_t(0));
    QVERIFY(run.proc.header());
    const PelWavFmtData* fmt = run.proc.formatChunk();
    QCOMPARE(int(fmt->compCode()), 1);
    QCOMPARE(int(fmt->numChannels()), 1);
    QCOMPARE(fmt->sampleRate(), 48000u);
    QCOMPARE(fmt->bytesPerSec(), 144000u);
    QCOMPARE(int(fmt->blockAlign()), 3);
    QCOMPARE(int(fmt->bitsPerSamp()), 24);
    QCOMPARE(run.proc.dataSize(), 3000u);
    QCOMPARE(run.proc.listSize(), 164u);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 172 for the list, 24 for the
    // format, 8 for the data header and 3000 of samples give 3208.
    QCOMPARE(run.proc.riffSize(), 3000u + 164 + 44);

    // The single-channel reader takes what it understands of our texts.
    auto* info = dynamic_cast<PelWavInfoDataHF*>(run.proc.infoChunk());
    QVERIFY(info);
    QCOMPARE(info->creatorStr(), std::string("PelWavLoggerV0  "));
    QCOMPARE(info->timestamp(), 1487000000);
    QCOMPARE(int(info->serialNo()), 1234);
    // The written device list opens with an entry that has a serial number but no name, hence a
    // readable 1234 beside the type for an unknown device.
    QCOMPARE(int(info->deviceType()), 255);
    QCOMPARE(info->deviceStr(1), std::string("Unrecognized Device"));
    // The written comment starts with a label, not a number, and the single-channel reader stops
    // at a field without one, so the values from here on stay zero.
    QCOMPARE(info->voltsPk(), 0.0f);
    QCOMPARE(int(info->sensitivity()), 0);
    QCOMPARE(int(info->seqNum()), 0);
}

void TestPelWavHeaderProcessor::invalidCodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // How many bytes are gone from the ring when the header is refused: the processor stops right
    // after the code it rejects, or after that chunk's header.
    QTest::addColumn<int>("consumed");
    const QByteArray good = header(deviceInfo(), fmtBody(1, 8000, 16), 100);
    QByteArray rifx = good;
    rifx.replace(0, 4, "RIFX");
    QByteArray wave = good;
    wave.replace(8, 4, "AVI ");
    // The data header ends at 12 + 8 = 20, and that is where reading stops; the format that
    // follows is not looked at.
    const QByteArray dataFirst =
        QByteArray("RIFF") + u32(100) + "WAVE" + "data" + u32(4) + "abcd" + "fmt " + u32(16) + fmtBody(1, 8000, 16);
    QTest::newRow("big-endian RIFX") << rifx << 4;
    QTest::newRow("not WAVE") << wave << 12;
    QTest::newRow("samples before their format") << dataFirst << 20;
    QTest::newRow("zeros") << QByteArray(64, '\0') << 4;
}

void TestPelWavHeaderProcessor::invalidCodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, consumed);
    Run run(bytes);
    QVERIFY(run.proc.isAtEndState());
    QVERIFY(run.proc.headerInvalid());
    QVERIFY(!run.proc.header());
    // The input's full size can stand for the bytes fed because these rows are shorter than one
    // piece of 1024 and so enter the ring at once.
    QCOMPARE(int(bytes.size() - int(run.ring.count)), consumed);
}

void TestPelWavHeaderProcessor::formatExtensionIsSkipped()
{
    // An extension of 2 is the smallest form: a length field of 0 with nothing behind it. Were its
    // two bytes left in the ring, the next chunk code would be read two bytes early.
    const QByteArray bytes = header(deviceInfo(), fmtBody(1, 96000, 32, 2), 123456) + QByteArray(40, '\x77');
    Run run(bytes);
    QVERIFY(run.proc.isAtEndState());
    QVERIFY(!run.proc.headerInvalid());
    QCOMPARE(run.proc.fmtSize(), 18u);
    QCOMPARE(run.proc.formatChunk()->sampleRate(), 96000u);
    QCOMPARE(int(run.proc.formatChunk()->bitsPerSamp()), 32);
    QCOMPARE(run.proc.dataSize(), 123456u);
    // The samples stay in the buffer.
    QCOMPARE(run.ring.count, uint64_t(40));
    QCOMPARE(int(run.proc.infoChunk()->serialNo(1)), 1234);
}

void TestPelWavHeaderProcessor::chunksInAnyOrder_data()
{
    // Whatever stands between RIFF and the samples, the reader ends right
    // at the first sample with the format, the data size and the INFO list
    // (when there is one) of the file.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasInfo");
    QTest::addColumn<int>("formatCode");
    // The RIFF size is 0 in all these rows, so they pass only if the reader does not use it to
    // find the end of the chunks.
    const QByteArray riff = QByteArray("RIFF") + u32(0) + "WAVE";
    const QByteArray list = "LIST" + u32(quint32(deviceInfo().size())) + deviceInfo();
    const QByteArray fmt = "fmt " + u32(16) + fmtBody(1, 8000, 16);
    const QByteArray data = "data" + u32(6);
    const QByteArray samples("\x01\x02\x03\x04\x05\x06", 6);
    // An extensible format chunk naming PCM as its sub-format.
    QByteArray extensible = u16(0xFFFE) + fmtBody(1, 8000, 16).mid(2) + u16(22) + u16(16) + u32(0x4) + u16(1) +
        QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    QTest::newRow("no INFO list, fmt first") << riff + fmt + data + samples << false << 1;
    // The zeros have to be passed over by the declared 28 bytes; taken as a chunk code they would
    // make the header invalid.
    QTest::newRow("JUNK between fmt and data")
        << riff + list + fmt + "JUNK" + u32(28) + QByteArray(28, '\0') + data + samples << true << 1;
    // The declared size is 3 but the chunk takes 4 bytes. Without skipping the pad, the next code
    // would be read as a NUL followed by the first three letters of data.
    QTest::newRow("odd-sized chunk and its pad byte")
        << riff + list + fmt + "odd " + u32(3) + "xyz" + '\0' + data + samples << true << 1;
    QTest::newRow("INFO list after fmt") << riff + fmt + list + data + samples << true << 1;
    QTest::newRow("another kind of list first")
        << riff + "LIST" + u32(8) + "adtlabcd" + list + fmt + data + samples << true << 1;
    QTest::newRow("fact chunk and extensible format")
        << riff + "fmt " + u32(40) + extensible + "fact" + u32(4) + u32(3) + data + samples << false << 1;
}

void TestPelWavHeaderProcessor::chunksInAnyOrder()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasInfo);
    QFETCH(int, formatCode);
    for (int step : {1, 5, 4096}) {
        Run run(bytes, step);
        QVERIFY(run.proc.isAtEndState());
        QVERIFY(!run.proc.headerInvalid());
        QCOMPARE(run.proc.formatChunk()->sampleRate(), 8000u);
        QCOMPARE(int(run.proc.formatCode()), formatCode);
        // The fed count is used here, not the input's size, because with small pieces the run can
        // end before the last samples are fed.
        QCOMPARE(run.proc.dataSize(), 6u);
        // Taken are the bytes up to the first sample, no more.
        QCOMPARE(run.fed - int(run.ring.count), bytes.size() - 6);
        QCOMPARE(run.proc.infoChunk() != nullptr, hasInfo);
        if (hasInfo)
            QCOMPARE(int(run.proc.infoChunk()->serialNo(1)), 1234);
    }
}

void TestPelWavHeaderProcessor::anyPieceSize_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("7 bytes") << 7;
    // The format body lies at bytes 56 to 93 of this header, so a first piece of 70 ends 14 bytes
    // into it.
    QTest::newRow("inside the fmt body") << 70;
    QTest::newRow("all at once") << 4096;
}

void TestPelWavHeaderProcessor::anyPieceSize()
{
    // However the bytes arrive, the same header comes out.
    QFETCH(int, step);
    const QByteArray bytes = header(deviceInfo(), fmtBody(1, 44100, 16, 22), 8820);
    Run run(bytes, step);
    QVERIFY(run.proc.isAtEndState());
    QVERIFY(!run.proc.headerInvalid());
    QCOMPARE(run.proc.formatChunk()->sampleRate(), 44100u);
    QCOMPARE(run.proc.dataSize(), 8820u);
    QCOMPARE(run.ring.count, uint64_t(0));
}

void TestPelWavHeaderProcessor::oversizedChunksNeverComplete_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Long enough to fill the ring of 1024 bytes, so the wait ends for lack of space and not for
    // lack of input.
    const QByteArray tail = QByteArray(4000, '\0');
    // The largest size also tests the arithmetic: with the 8 header bytes added in 32 bits it
    // would wrap to 7 and seem to be there already.
    QTest::newRow("LIST of 0xFFFFFFFF") << QByteArray("RIFF") + u32(0) + "WAVELIST" + u32(0xFFFFFFFF) + tail;
    QTest::newRow("fmt of 0xFFFFFFFF") << QByteArray("RIFF") + u32(0) + "WAVELIST" + u32(4) + "INFO" + "fmt " +
            u32(0xFFFFFFFF) + tail;
    QTest::newRow("fmt larger than the buffer")
        << QByteArray("RIFF") + u32(0) + "WAVELIST" + u32(4) + "INFO" + "fmt " + u32(2000) + tail;
}

void TestPelWavHeaderProcessor::oversizedChunksNeverComplete()
{
    // Declared sizes beyond what the buffer can hold leave the processor
    // waiting, never taking following bytes for a header.
    QFETCH(QByteArray, bytes);
    Run run(bytes);
    QVERIFY(!run.proc.isAtEndState());
    QVERIFY(run.proc.needMoreData());
    QVERIFY(!run.proc.header());
    // A waiting processor must ask for more after a few dispatches; a high count would mean it
    // keeps spinning on the same bytes.
    QVERIFY(run.dispatches < 100);
}

void TestPelWavHeaderProcessor::dispatchAfterEndRestarts()
{
    Run run(header(deviceInfo(), fmtBody(2, 8000, 16), 64));
    QVERIFY(run.proc.isAtEndState());
    PelWavHeader* h = run.proc.header();
    // The ring is empty by now, so this dispatch only moves the processor out of its end state.
    // The finished header has to survive it.
    WavReadEvent ev(&run.ring);
    run.proc.dispatch(&ev);
    QVERIFY(!run.proc.isAtEndState());
    QVERIFY(!run.proc.needMoreData());
    QCOMPARE(run.proc.header(), h);
    QCOMPARE(int(h->fmt()->numChannels()), 2);
    QCOMPARE(h->dataSize(), 64u);
    // Taking the header passes ownership to the caller, so the smart pointer frees it and the
    // processor must no longer return it.
    std::unique_ptr<PelWavHeader> taken(run.proc.takeHeader());
    QCOMPARE(taken.get(), h);
    QVERIFY(!run.proc.header());
}

void TestPelWavHeaderProcessor::badFilesNeverCrash()
{
    // A fixed seed gives the same files in each run, so a failure can be repeated.
    std::mt19937 rng(777);
    const QByteArray good = header(deviceInfo(), fmtBody(1, 8000, 16), 100) + QByteArray(100, '\x01');
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = good;
        switch (round % 4) {
        case 0: // truncated
            bytes.truncate(int(rng() % bytes.size()));
            break;
        case 1: // a few bytes flipped, sizes included
            for (int i = 0; i < 4; ++i)
                bytes[int(rng() % bytes.size())] = char(rng());
            break;
        case 2: // random
            for (char& c : bytes)
                c = char(rng());
            break;
        default: // a size field set to something large
            // Four bytes replace four, so the length stays at 180; the value lies between
            // 0xFFFFFFC0 and 0xFFFFFFFF, where adding a header size in 32 bits can wrap.
            bytes.replace(int(rng() % 3) * 24 + 16, 4, u32(0xFFFFFFFF - rng() % 64));
            break;
        }
        Run run(bytes, 1 + int(rng() % 300));
        QVERIFY(run.dispatches < 100000);
        // Damaged input may or may not yield a header, but one that exists must have its format,
        // as callers read it without asking.
        if (run.proc.header())
            QVERIFY(run.proc.formatChunk());
    }
}

QTEST_APPLESS_MAIN(TestPelWavHeaderProcessor)
#include "tst_pelwavheaderprocessor.moc"
