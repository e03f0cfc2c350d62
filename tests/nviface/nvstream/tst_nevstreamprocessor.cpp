// SPDX-License-Identifier: MIT
#include "circularbytebuffer.h"
#include "nevdiagnostics.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "nevstreamframe.h"
#include "nevstreamnotifypayload.h"
#include "nevstreamprocessor.h"
#include "streaminputevent.h"
#include "streamtestutil.h"

#include <QtTest>

#include <memory>

namespace {

// Time stamp and sequence number are printed in hex, version and channel in decimal: version 0,
// time 0x2A, number 7, channel 1 gives "v0/2a/7/1". A missing key gives "none", so it can still be
// compared.
QString keyText(const std::shared_ptr<const NevEventKeyChunk>& k)
{
    if (!k)
        return "none";
    return QString("v%1/%2/%3/%4")
        .arg(k->version())
        .arg(k->timeStamp(), 0, 16)
        .arg(k->seqNum(), 0, 16)
        .arg(k->channel());
}

// One line per message, so that whole sequences compare at once.
QString summary(const NevStreamMessage* msg)
{
    const NevStreamMessagePayload* p = msg->payload();
    // The payload types are tried in turn. dynamic_cast of a null pointer gives null, so a message
    // without a payload falls through to "null" as well.
    if (auto* n = dynamic_cast<const NevStreamNotifyPayload*>(p))
        return QString("notify %1 %2").arg(n->errorCode()).arg(QString::fromStdString(n->errorStr()));
    if (auto* d = dynamic_cast<const NevStreamDataPayload*>(p)) {
        QString data = "none";
        // A data message may carry a key but no samples; then the text stays "none". Otherwise the
        // raw sample bytes are written as hex, so one wrong byte fails the comparison.
        if (auto c = d->data()) {
            data = QString("%1/%2/%3/%4/%5/%6")
                       .arg(c->sampleNum())
                       .arg(c->numChannels())
                       .arg(c->bitDepth())
                       .arg(c->isBigEndian() ? "be" : "le")
                       .arg(c->numSamples())
                       .arg(QString(QByteArray(reinterpret_cast<const char*>(c->data()), int(c->dataSize())).toHex()));
        }
        return QString("data key=%1 data=%2").arg(keyText(d->eventKey()), data);
    }
    if (auto* h = dynamic_cast<const NevStreamEventHeaderPayload*>(p)) {
        return QString("header key=%1 dev=%2 ch=%3 ampl=%4 array=%5")
            .arg(keyText(h->eventKey()))
            .arg(h->deviceInfoChunks().size())
            .arg(h->numChannels())
            .arg(h->amplScalingChunks().size())
            .arg(h->isArray());
    }
    return "null";
}

// Plays the owner's part: pours bytes into a ring buffer and dispatches the
// processor the way a stream controller does.
class Feeder
{
public:
    explicit Feeder(size_t capacity = 65536)
        : m_buffer(capacity)
    { }

    // Collects over all feed() calls, so a stream fed in pieces still gives one sequence.
    QStringList messages;
    // Counts over the life of the Feeder, not per feed(), and so does the limit in run().
    int dispatches = 0;

    void feed(const uint8_t* p, size_t n)
    {
        // The ring takes only what fits, so the rest is offered again after run() has emptied it.
        // This relies on the processor consuming bytes when the ring is full. With n of 0 nothing
        // is dispatched.
        while (n) {
            const size_t k = m_buffer.write(p, n);
            p += k;
            n -= k;
            run();
        }
    }
    void feed(const std::vector<uint8_t>& b) { feed(b.data(), b.size()); }
    NevStreamProcessor& processor() { return m_processor; }

private:
    void run()
    {
        // The loop below normally ends with outOfData() set, so the processor must hear of new
        // bytes before it is dispatched again.
        m_processor.notifyDataAvailable();
        StreamInputEvent ev(&m_buffer);
        do {
            m_processor.dispatch(&ev);
            ++dispatches;
            // The loop goes on after a message has been taken, because one read may hold several
            // frames.
            if (m_processor.isAtEndState() && m_processor.message()) {
                std::unique_ptr<NevStreamMessage> msg(m_processor.takeMessage());
                messages << summary(msg.get());
                // The payload is freed by hand, after its text has been made and while msg is
                // still there to reach it.
                delete msg->payload();
            }
        } while (!m_processor.outOfData() && dispatches < 1000000);
    }

    CircularByteBuffer m_buffer;
    NevStreamProcessor m_processor;
};

// A data frame whose length field reads 01 00: event key, then a data
// chunk of 76 one-channel 24-bit samples (16 + 12 + 228 = 256 bytes).
std::vector<uint8_t> frame256()
{
    // The length bytes 01 00 mean 256; read in the wrong order they would mean 1. In the data
    // chunk, 00 F0 is its own size, 240 = 12 + 228, and 4C is the 76 samples of 3 bytes each.
    std::vector<uint8_t> f = hexBytes("31 2A 01 00"
                                      "41 00 00 10 00 00 00 2A 00 00 00 00 00 00 00 07"
                                      "42 00 00 F0 00 00 00 07 01 03 00 4C");
    // Counting values make a lost, doubled or shifted byte visible in the hex text. samples228()
    // must repeat the same pattern.
    for (int i = 0; i < 228; ++i)
        f.push_back(uint8_t(i));
    return f;
}

QString samples228()
{
    QByteArray b;
    for (int i = 0; i < 228; ++i)
        b.append(char(i));
    return QString(b.toHex());
}

// Noise, then every kind of frame, with an unknown code among them.
std::vector<uint8_t> mixedStream()
{
    // The header frame declares 0x1C = 28 bytes: the 20-byte key chunk and the first 8 bytes of
    // chunk 43. That chunk claims 0x18 = 24 bytes, so it is cut short, and the last four zeros
    // here already lie outside the frame, as noise.
    std::vector<uint8_t> s = hexBytes("00 11 22"
                                      "32 2A 00 1C"
                                      "41 01 00 14 00 00 01 00 00 00 00 00 00 00 00 09 03 00 00 00"
                                      "43 00 00 18 00 00 00 00 00 00 00 00");
    // The data frame's five bytes cut a 16-byte key chunk after the first byte of its time stamp.
    // The absent bytes count as zero, which gives 5a000000 in the expected text.
    const std::vector<uint8_t> rest = hexBytes("31 2A 00 05 41 00 00 10 5A"
                                               "55 66"
                                               "39 2A 00 02 AA BB"
                                               "30 2A 00 04 00 00 00 05");
    s.insert(s.end(), rest.begin(), rest.end());
    const std::vector<uint8_t> big = frame256();
    s.insert(s.end(), big.begin(), big.end());
    return s;
}

// Four messages for five frames: the frame with code 39 leaves no entry.
QStringList mixedMessages()
{
    return {
        "header key=v1/100/9/3 dev=0 ch=1 ampl=0 array=0",
        "data key=v0/5a000000/0/1 data=none",
        "notify 5 Device is logging, could not start stream.",
        "data key=v0/2a/7/1 data=7/1/24/be/76/" + samples228(),
    };
}

} // namespace

class TestNevStreamProcessor : public QObject
{
    Q_OBJECT

private slots:
    void hostFrames();
    void singleFrames_data();
    void singleFrames();
    void splitReads_data();
    void splitReads();
    void framesAcrossTheRingsEnd();
    void resetDropsHalfFrame();
    void diagnosticsCanBeSilenced();
};

void TestNevStreamProcessor::hostFrames()
{
    QCOMPARE(
        QByteArray(reinterpret_cast<const char*>(NevStreamFrame::startFrame), 8), hexArg("33 2A 00 04 00 00 00 01"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(NevStreamFrame::stopFrame), 4), hexArg("34 2A 00 00"));

    // The length goes out most significant byte first.
    const std::vector<uint8_t> payload(0x0102, 0xEE);
    const std::vector<uint8_t> f = NevStreamFrame::build(NevStreamFrame::CODE_DATA, payload);
    QCOMPARE(f.size(), size_t(4 + 0x0102));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f.data()), 4), hexArg("31 2A 01 02"));

    std::vector<uint8_t> out;
    const std::vector<uint8_t> tooLong(NevStreamFrame::MAX_PAYLOAD + 1, 0);
    QVERIFY(!NevStreamFrame::append(out, NevStreamFrame::CODE_DATA, tooLong.data(), tooLong.size()));
    QVERIFY(out.empty());
}

void TestNevStreamProcessor::singleFrames_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("printed");

    const QString dataMsg = "data key=v0/5a000000/0/1 data=none";
    QTest::newRow("data frame of five bytes") << hexArg("31 2A 00 05 41 00 00 10 5A") << QStringList {dataMsg} << "";
    QTest::newRow("noise before it") << hexArg("00 11 22 31 2A 00 05 41 00 00 10 5A") << QStringList {dataMsg} << "";
    QTest::newRow("noise that looks like a code")
        << hexArg("31 31 30 31 2A 00 05 41 00 00 10 5A") << QStringList {dataMsg} << "";
    QTest::newRow("notify 5") << hexArg("30 2A 00 04 00 00 00 05")
                              << QStringList {"notify 5 Device is logging, could not start stream."} << "";
    QTest::newRow("notify 9") << hexArg("30 2A 00 04 00 00 00 09") << QStringList {"notify 9 Unknown Stream Error."}
                              << "";
    QTest::newRow("notify 0 still a message")
        << hexArg("30 2A 00 04 00 00 00 00") << QStringList {"notify 0 No error."} << "";
    QTest::newRow("empty header") << hexArg("32 2A 00 00") << QStringList {"header key=none dev=0 ch=0 ampl=0 array=0"}
                                  << "";
    QTest::newRow("unknown code dropped")
        << hexArg("39 2A 00 02 AA BB 30 2A 00 04 00 00 00 03") << QStringList {"notify 3 Stream is stopped."}
        << "Unknown message on stream. Code=9\n";
    QTest::newRow("unknown code shown escaped")
        << hexArg("1B 2A 00 02 AA BB 9B 2A 00 00 30 2A 00 04 00 00 00 03")
        << QStringList {"notify 3 Stream is stopped."}
        << "Unknown message on stream. Code=\\x1b\nUnknown message on stream. Code=\\x9b\n";
    const std::vector<uint8_t> big = frame256();
    QByteArray bigThenNotify(reinterpret_cast<const char*>(big.data()), int(big.size()));
    bigThenNotify += hexArg("30 2A 00 04 00 00 00 02");
    QTest::newRow("length 01 00 is 256 bytes")
        << bigThenNotify
        << QStringList {"data key=v0/2a/7/1 data=7/1/24/be/76/" + samples228(), "notify 2 Stream timeout."} << "";
    QTest::newRow("incomplete frame waits") << hexArg("31 2A 00 05 41 00") << QStringList {} << "";
}

void TestNevStreamProcessor::singleFrames()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    QFETCH(QString, printed);

    DiagnosticsCapture out;
    Feeder f;
    f.feed(toBytes(input));
    QCOMPARE(f.messages, expected);
    QCOMPARE(out.text(), printed);
}

void TestNevStreamProcessor::splitReads_data()
{
    // The value 0 stands for one byte per read.
    QTest::addColumn<int>("pieces");
    QTest::newRow("one read") << 1;
    QTest::newRow("two reads, cut at every position") << 2;
    QTest::newRow("three reads, cuts at every pair of positions") << 3;
    QTest::newRow("one byte per read") << 0;
}

// In the three-piece case the long frame starts at offset 64 and its samples at 96, so cuts below
// 90 and 100 reach all the headers without trying every pair in 324 bytes.
void TestNevStreamProcessor::splitReads()
{
    QFETCH(int, pieces);
    const std::vector<uint8_t> s = mixedStream();
    const size_t n = s.size();
    // Swallows the line about the unknown code, which would otherwise be printed on every run.
    DiagnosticsCapture quiet;

    // The cuts must ascend and lie within the stream, since c - at is unsigned. Each call has its
    // own Feeder, so no state passes from one set of cuts to the next.
    auto check = [&](const std::vector<size_t>& cuts) {
        Feeder f;
        size_t at = 0;
        for (size_t c : cuts) {
            f.feed(s.data() + at, c - at);
            at = c;
        }
        f.feed(s.data() + at, n - at);
        if (f.messages != mixedMessages()) {
            QString where;
            for (size_t c : cuts)
                where += QString::number(c) + " ";
            qWarning() << "cuts at" << where << f.messages;
            return false;
        }
        return true;
    };

    if (pieces == 1) {
        QVERIFY(check({}));
    } else if (pieces == 2) {
        for (size_t a = 1; a < n; ++a)
            QVERIFY(check({a}));
    } else if (pieces == 3) {
        // The frames before the long one hold every interesting boundary.
        for (size_t a = 1; a < 90; ++a)
            for (size_t b = a + 1; b < 100; ++b)
                QVERIFY(check({a, b}));
    } else {
        std::vector<size_t> cuts;
        for (size_t a = 1; a < n; ++a)
            cuts.push_back(a);
        QVERIFY(check(cuts));
    }
}

// Payloads are decoded where they lie in the ring, or copied out first
// when they wrap around its end: a ring little larger than the longest
// frame, with the stream starting at every place in it, sees both.
void TestNevStreamProcessor::framesAcrossTheRingsEnd()
{
    DiagnosticsCapture quiet;
    const size_t capacity = frame256().size() + 40;
    const std::vector<uint8_t> s = mixedStream();
    for (size_t offset = 0; offset < capacity; ++offset) {
        Feeder f(capacity);
        f.feed(std::vector<uint8_t>(offset, 0));
        f.feed(s);
        QVERIFY2(f.messages == mixedMessages(), qPrintable(QString("from %1: ").arg(offset) + f.messages.join(" | ")));
    }
}

void TestNevStreamProcessor::resetDropsHalfFrame()
{
    Feeder f;
    f.feed(hexBytes("31 2A 00 20 41 00 00 10"));
    QVERIFY(f.processor().outOfData());
    f.processor().reset();
    f.feed(hexBytes("30 2A 00 04 00 00 00 01"));
    QCOMPARE(f.messages, QStringList {"notify 1 No streaming connection availaible on this port."});
}

// A program that prints its own results turns the protocol's lines off.
void TestNevStreamProcessor::diagnosticsCanBeSilenced()
{
    DiagnosticsCapture out;
    NevDiagnostics::setEnabled(false);
    Feeder f;
    // Three frames, but the unknown code 39 gives no message, so two remain.
    f.feed(hexBytes("39 2A 00 00 31 2A 00 08 5A 00 00 08 00 00 00 00 32 2A 00 05 42 00 00 05 00"));
    // The switch is static and outlives this test. It is turned back on before the checks, because
    // a failing QCOMPARE returns at once.
    NevDiagnostics::setEnabled(true);
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(out.text(), QString());
}

QTEST_GUILESS_MAIN(TestNevStreamProcessor)
#include "tst_nevstreamprocessor.moc"
