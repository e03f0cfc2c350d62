// SPDX-License-Identifier: MIT
#include "nevstreamcontroller.h"
#include "recsimrunner.h"
#include "streamsignallog.h"

#include <QJsonObject>
#include <QElapsedTimer>
#include <QtTest>

namespace {

// These tests run a NevStreamController against simulated recorders on loopback addresses and
// check what comes out. initTestCase() sets up the recorders, and the address a test gives to
// setIpAddr() picks the behaviour it meets: a plain stream, a refusal, a dropped connection, a
// closed port or a silent one. StreamSignalLog must be attached before startStream(), since the
// tests compare the order of the signals from the first one on. The byte-exact test connects its
// own handlers instead and rebuilds the expected samples with counterBytes(). The simulator is
// shared, so a test that counts connections relies on earlier ones having closed theirs.
const QString STARTED = "status Stream started, waiting for data...";
// The logged lines hold the signal's name, a space and its text, so the prefix is part of what is
// compared.
const QString LOST = "error The stream connection has been lost!";

// The caller's keys are kept except serial, mac, ip, mask and mode, which are overwritten here.
QJsonObject recorder(int serial, const QString& ip, QJsonObject keys = {})
{
    keys["serial"] = serial;
    // A type given by the caller wins, as for the hubs of type 8; headerThenData() expects the
    // default 5 back as the model.
    if (!keys.contains("type"))
        keys["type"] = 5;
    // The last two bytes of the address are the serial in hexadecimal, so that recorders differ:
    // 1001 is 0x03e9 and gives 00:1a:2b:3c:03:e9.
    keys["mac"] =
        QString("00:1a:2b:3c:%1:%2").arg(serial / 256 % 256, 2, 16, QChar('0')).arg(serial % 256, 2, 16, QChar('0'));
    keys["ip"] = ip;
    keys["mask"] = "255.0.0.0";
    keys["mode"] = "static";
    return keys;
}

// The bytes the simulator's counter signal puts into samples first ..
// first + n - 1 (counted over every channel).
void counterBytes(std::vector<uint8_t>& out, uint64_t first, size_t n, int bytes, bool little)
{
    // The counter wraps at the sample width: with 2 bytes, sample 65536 is 0 again.
    const uint64_t mask = bytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * bytes)) - 1;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t v = (first + i) & mask;
        // Sample 258 in 3 bytes is 00 01 02 big-endian and 02 01 00 little-endian; the shift picks
        // the byte that belongs at place b.
        for (int b = 0; b < bytes; ++b)
            out.push_back(uint8_t(v >> (8 * (little ? b : bytes - 1 - b))));
    }
}

} // namespace

class TestNevStreamSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headerThenData();
    void hubSendsArrayHeaders();
    void notifiesInsteadOfStarting();
    void stopStream();
    void droppedMidStream();
    void nothingListening_data();
    void nothingListening();
    void startTwice();
    void everyByteArrives_data();
    void everyByteArrives();

private:
    // How many stream connections the simulated recorder holds.
    QString streams(int serial)
    {
        // A failed command gives a text that equals no count, so a comparison fails with a
        // readable reason. The trimming lets callers compare with a bare number.
        QString answer;
        if (!m_sim.command(QString("stream count %1").arg(serial), &answer))
            return "no answer";
        return answer.trimmed();
    }

    RecSimRunner m_sim;
};

// A failure here makes QtTest skip the test functions, so none of them runs against a simulator
// that did not start.
void TestNevStreamSimulator::initTestCase()
{
    m_sim.addRecorder(
        recorder(1001, "127.0.0.2", {{"streamRate", 48000}, {"streamBits", 16}, {"streamStartTime", 1487000000}}));
    m_sim.addRecorder(recorder(
        1002, "127.0.0.3", {{"type", 8}, {"streamChannels", 3}, {"streamUnitSerials", QJsonArray {501, 502, 503}}}));
    m_sim.addRecorder(recorder(1003, "127.0.0.4", {{"streamNotify", 5}}));
    m_sim.addRecorder(recorder(1004, "127.0.0.5", {{"streamDropAfterSeconds", 0.25}}));
    m_sim.addRecorder(recorder(1005, "127.0.0.6", {{"stream", "closed"}}));
    m_sim.addRecorder(recorder(1006, "127.0.0.7", {{"stream", "silent"}}));
    // This recorder and the next two feed everyByteArrives(). Their rate, width, channels and byte
    // order are repeated in everyByteArrives_data() and have to be changed in both places.
    m_sim.addRecorder(
        recorder(1010, "127.0.0.10", {{"streamRate", 512000}, {"streamBits", 24}, {"streamSignal", "counter"}}));
    m_sim.addRecorder(recorder(1011, "127.0.0.11",
        {{"streamRate", 250000}, {"streamBits", 16}, {"streamChannels", 4}, {"streamByteOrder", "little"},
            {"streamSignal", "counter"}, {"streamPacing", "fast"}, {"streamEndAfterSeconds", 3}}));
    m_sim.addRecorder(recorder(1012, "127.0.0.12",
        {{"type", 8}, {"streamRate", 100000}, {"streamBits", 32}, {"streamChannels", 3}, {"streamSignal", "counter"},
            {"streamPacing", "fast"}, {"streamEndAfterSeconds", 2.5}}));
    m_sim.setExtraArguments({"--services", "stream"});
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString() + m_sim.log()));
}

void TestNevStreamSimulator::headerThenData()
{
    NevStreamController c(PORT_STREAM);
    // The log comes before startStream(), or the first status line could be missed.
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.2");
    c.startStream();
    // The wait runs the event loop, which the controller's signals need. Three blocks give the
    // continuity check below something to compare.
    QTRY_VERIFY(log.data.size() >= 3);
    QCOMPARE(log.lines.mid(0, 4), (QStringList {STARTED, "streamStarted", "eventHeader", "streamData"}));

    const auto h = log.headers.at(0);
    QCOMPARE(h->eventKey()->timeStamp(), 1487000000u);
    QCOMPARE(quint64(h->eventKey()->seqNum()), Q_UINT64_C(0));
    QVERIFY(!h->isArray());
    QCOMPARE(int(h->deviceInfoChunks().size()), 1);
    QCOMPARE(int(h->deviceInfoChunks()[0]->serialNo()), 1001);
    QCOMPARE(int(h->deviceInfoChunks()[0]->model()), 5);
    // The stream gives tenths of a dB: the recorder's -165 dB, as its enquiry reply says.
    QCOMPARE(int(int16_t(h->deviceInfoChunks()[0]->sensitivity())), -1650);
    QCOMPARE(int(h->numChannels()), 1);
    QCOMPARE(h->streamSetupChunk().wavSetup()->sampleRate(), 48000u);
    QCOMPARE(int(h->streamSetupChunk().wavSetup()->bitDepth()), 16);
    QVERIFY(h->streamSetupChunk().wavSetup()->isBigEndian());
    QCOMPARE(int(h->amplScalingChunks().size()), 1);

    // Data follows on without gaps: each block starts where the last ended.
    uint32_t next = 0;
    // The block's sample number and its event key's sequence number both count samples per channel
    // from 0, so a first block of n samples has to be followed by one numbered n.
    for (const auto& d : log.data) {
        QCOMPARE(d->data()->sampleNum(), next);
        QCOMPARE(quint64(d->eventKey()->seqNum()), quint64(next));
        QCOMPARE(int(d->data()->bitDepth()), 16);
        QVERIFY(d->data()->dataSize() <= 1428);
        next += d->data()->numSamples();
    }
    c.stopStream();
}

void TestNevStreamSimulator::hubSendsArrayHeaders()
{
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.3");
    c.startStream();
    QTRY_VERIFY(!log.data.empty());
    const auto h = log.headers.at(0);
    QVERIFY(h->isArray());
    QCOMPARE(int(h->arrayMasterInfo()->serialNo()), 1002);
    QCOMPARE(int(h->eventKey()->version()), 1);
    // Each unit is noted as serial@channel, so one comparison covers the serials, their order and
    // the channel each unit feeds.
    QStringList serials;
    for (const auto& d : h->deviceInfoChunks())
        serials << QString("%1@%2").arg(d->serialNo()).arg(d->channel());
    QCOMPARE(serials, (QStringList {"501@1", "502@2", "503@3"}));
    QCOMPARE(int(h->numChannels()), 3);
    QCOMPARE(int(log.data[0]->data()->numChannels()), 3);
    c.stopStream();
}

void TestNevStreamSimulator::notifiesInsteadOfStarting()
{
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.4");
    c.startStream();
    // The seventh line is the loss of the connection, so the full exchange is in the log before it
    // is compared. The refusal comes after streamStarted, because the connection itself does open,
    // and streamStopped appears twice.
    QTRY_COMPARE(log.lines.size(), 7);
    QCOMPARE(log.lines,
        (QStringList {STARTED, "streamStarted", "streamStopped", "status Device is logging, could not start stream.",
            "streamNotify 5", "streamStopped", LOST}));
    QVERIFY(!c.isStreaming());
}

void TestNevStreamSimulator::stopStream()
{
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.2");
    c.startStream();
    QTRY_VERIFY(!log.data.empty());
    // Recorder 1001 also serves headerThenData() and startTwice(); a connection left open by an
    // earlier test would make this 2.
    QCOMPARE(streams(1001), QString("1"));
    c.stopStream();
    QVERIFY(!c.isStreaming());
    // The controller's own state changes at once, but the recorder is a separate party that learns
    // of the end a little later, hence the retry.
    QTRY_COMPARE(streams(1001), QString("0"));
    // The pause gives a late signal, such as an error after a wanted stop, time to reach the log
    // before the exact comparison.
    QTest::qWait(100);
    QCOMPARE(log.events(), (QStringList {STARTED, "streamStarted", "eventHeader", "streamStopped", "disconnected"}));
}

void TestNevStreamSimulator::droppedMidStream()
{
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.5");
    c.startStream();
    // value() gives an empty string for the index -1 of a log that is still empty, so the polling
    // can begin before anything has arrived.
    QTRY_COMPARE(log.lines.value(log.lines.size() - 1), LOST);
    QVERIFY(!c.isStreaming());
    QCOMPARE(log.events(), (QStringList {STARTED, "streamStarted", "eventHeader", LOST}));
    // A quarter of a second at the default rate, all of it delivered.
    size_t frames = 0;
    for (const auto& d : log.data)
        frames += d->data()->numSamples();
    // 16000 frames in 0.25 s correspond to 64000 samples per second. A change of the simulator's
    // default rate changes this number.
    QCOMPARE(frames, size_t(16000));
}

void TestNevStreamSimulator::nothingListening_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("minMs");
    QTest::newRow("refused") << "127.0.0.6" << 0;
    // The lower bound is 50 ms below the 500 ms set in nothingListening(), which leaves room for
    // timer inaccuracy.
    QTest::newRow("no answer, times out") << "127.0.0.7" << 450;
}

void TestNevStreamSimulator::nothingListening()
{
    QFETCH(QString, ip);
    QFETCH(int, minMs);
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    c.setIpAddr(ip);
    c.setConnectTimeoutMs(500);
    QElapsedTimer t;
    t.start();
    c.startStream();
    // Exactly two lines are expected: no status and no streamStarted, since the connection never
    // opened.
    QTRY_COMPARE(log.lines.size(), 2);
    QVERIFY(t.elapsed() >= minMs);
    // Well short of the default time-out: the setting is the one waited for.
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(log.lines[0], QString("streamStopped"));
    // The prefix "error " is 6 characters long, so a longer line proves that the error has a text.
    // The wording itself is left open.
    QVERIFY2(log.lines[1].startsWith("error ") && log.lines[1].size() > 6, qPrintable(log.lines[1]));
    QVERIFY(!c.isStreaming());
}

void TestNevStreamSimulator::startTwice()
{
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.2");
    c.startStream();
    QTRY_VERIFY(!log.data.empty());
    // Starting again without a stop in between is the case under test: the controller has to
    // replace its connection.
    c.startStream();
    const size_t before = log.headers.size();
    // The second stream starts from its own first header, and the first
    // connection is gone without a word from the controller.
    QTRY_VERIFY(log.headers.size() > before);
    // Recorder 1001 runs at 48000 S/s, so a later header of the old stream would carry a multiple
    // of 48000 here, not 0.
    QCOMPARE(quint64(log.headers.back()->eventKey()->seqNum()), Q_UINT64_C(0));
    // A count of 2 would mean that the old connection was left open beside the new one.
    QTRY_COMPARE(streams(1001), QString("1"));
    QVERIFY(c.isStreaming());
    QVERIFY(!log.lines.join("|").contains("error"));
    c.stopStream();
}

void TestNevStreamSimulator::everyByteArrives_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("seconds"); // how long to stream, 0: until the recorder ends it
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("little");
    QTest::addColumn<quint64>("expectFrames"); // exact count when the recorder ends the stream

    // Ten seconds at this rate are 5,120,000 frames or 15,360,000 bytes. The test stops this
    // stream itself, so expectFrames stays 0 and is not looked at.
    QTest::newRow("512 kS/s 24-bit for 10 s, real time")
        << "127.0.0.10" << 10 << 512000 << 3 << 1 << false << quint64(0);
    // The exact count is rate times streamEndAfterSeconds: 250000 × 3 here, and 100000 × 2.5 for
    // the hub below.
    QTest::newRow("4 channels 16-bit little-endian, fast")
        << "127.0.0.11" << 0 << 250000 << 2 << 4 << true << quint64(750000);
    QTest::newRow("hub, 3 channels 32-bit, fast") << "127.0.0.12" << 0 << 100000 << 4 << 3 << false << quint64(250000);
}

// The counter signal numbers every sample: any byte lost, doubled,
// reordered or altered on the way shows here.
void TestNevStreamSimulator::everyByteArrives()
{
    QFETCH(QString, ip);
    QFETCH(int, seconds);
    QFETCH(int, rate);
    QFETCH(int, bytes);
    QFETCH(int, channels);
    QFETCH(bool, little);
    QFETCH(quint64, expectFrames);

    NevStreamController c(PORT_STREAM);
    uint64_t frames = 0;
    uint64_t headers = 0;
    // Holds the first fault found. The handlers cannot end the test themselves, so they leave the
    // text here for the checks after the wait.
    QString fault;
    std::vector<uint8_t> expected;
    // A header is due at each whole second of the stream: with 512000 S/s the third one, when
    // headers is 2, must come after exactly 1,024,000 frames and carry that number.
    QObject::connect(&c, &NevStreamController::eventHeader, [&](std::shared_ptr<NevStreamEventHeaderPayload> h) {
        if (fault.isEmpty() && h->eventKey()->seqNum() != frames)
            fault = QString("header at %1 says %2").arg(frames).arg(h->eventKey()->seqNum());
        if (fault.isEmpty() && frames != headers * uint64_t(rate))
            fault = QString("header %1 at frame %2").arg(headers).arg(frames);
        ++headers;
    });
    QObject::connect(&c, &NevStreamController::streamData, [&](std::shared_ptr<NevStreamDataPayload> p) {
        // After a fault the frame count no longer moves, so later blocks would just report
        // follow-on errors over the real one.
        if (!fault.isEmpty())
            return;
        const auto d = p->data();
        // The block's number is compared in 32 bits, so the 64-bit count is cut to the same width.
        if (!d || d->sampleNum() != uint32_t(frames) || d->numChannels() != channels || d->bitDepth() != bytes * 8 ||
            d->isBigEndian() == little) {
            fault = QString("block at frame %1 is wrong").arg(frames);
            return;
        }
        expected.clear();
        // Frames count once per channel but the counter runs over all channels: with 4 channels,
        // frame 100 begins at sample 400.
        counterBytes(expected, frames * uint64_t(channels), size_t(d->numSamples()) * size_t(channels), bytes, little);
        // The sizes are compared first because std::equal reads as many bytes from the block as
        // expected holds.
        if (d->dataSize() != expected.size() || !std::equal(expected.begin(), expected.end(), d->data()))
            fault = QString("samples differ in the block at frame %1").arg(frames);
        frames += d->numSamples();
    });
    bool lost = false;
    QObject::connect(&c, &NevStreamController::error, [&] { lost = true; });

    c.setIpAddr(ip);
    c.startStream();
    // The controller counts as streaming as soon as startStream() returns, before this test waits
    // for anything.
    QVERIFY(c.isStreaming());
    if (seconds > 0) {
        // Wait for the samples rather than for the clock, so that a loaded
        // machine that reads late still sees them all; the recorder's
        // pacing shows in the time they took, which load can only lengthen.
        QElapsedTimer clock;
        clock.start();
        const uint64_t wanted = uint64_t(rate) * uint64_t(seconds);
        // The limit is ten times the nominal duration, 100 s for the 10 s row. A fault or a lost
        // connection ends the wait early.
        QTRY_VERIFY_WITH_TIMEOUT(frames >= wanted || !fault.isEmpty() || lost, seconds * 10000);
        const qint64 took = clock.elapsed();
        c.stopStream();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(!lost);
        // For 10 s at least 8.5 s must have passed; samples that came much faster would mean the
        // recorder does not keep real time.
        QVERIFY2(took >= seconds * 1000 - 1500, qPrintable(QString("%1 frames in %2 ms").arg(frames).arg(took)));
        QVERIFY(headers >= uint64_t(seconds) - 1);
    } else {
        // The recorder ends the stream with a notification and hangs up.
        QTRY_VERIFY_WITH_TIMEOUT(lost, 30000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // With the content checked block by block, the total shows that nothing is missing at the
        // end either.
        QCOMPARE(quint64(frames), expectFrames);
    }
}

// The sockets and the waits need an event loop but no display, which is what the guiless main
// provides.
QTEST_GUILESS_MAIN(TestNevStreamSimulator)
#include "tst_nevstreamsimulator.moc"
