// SPDX-License-Identifier: MIT
#include "controltestframes.h"

#include "circularbytebuffer.h"
#include "nevcontrolprocessor.h"
#include "nevdiagnostics.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevsettimecmd.h"

#include <QRandomGenerator>
#include <QtTest>

#include <iostream>
#include <memory>
#include <sstream>

using namespace ControlTestFrames;
using TestFrames::frame;

namespace {

// What the command controller does with the processor, minus the socket.
class Feeder
{
public:
    Feeder()
        : buffer(65536)
    { }

    // Returns false when the processor keeps running without consuming
    // anything, which would hang the controller's read loop.
    bool push(const QByteArray& bytes)
    {
        // The ring may take less than it is offered; draining then makes room and the next round
        // writes the rest. The loop tests at its end so that an empty piece, as from a split at 0,
        // still runs the processor once.
        int offset = 0;
        do {
            const size_t n = buffer.write(
                reinterpret_cast<const uint8_t*>(bytes.constData()) + offset, size_t(bytes.size() - offset));
            offset += int(n);
            if (!drain())
                return false;
        } while (offset < bytes.size());
        return true;
    }

    // One line per decoded response: code, then what identifies it.
    QStringList seen;
    // Owns the decoded payloads. take() adds one entry here and one to seen for each response, so
    // equal indexes mean the same response.
    std::vector<std::unique_ptr<NevControlMsgPayload>> payloads;
    CircularByteBuffer buffer;
    NevControlProcessor processor;

private:
    bool drain()
    {
        // The previous drain ended with this flag set, and the loop below would not run at all if
        // it stayed so. The rest of the processor's state is kept, which lets a frame go on across
        // two pushes.
        processor.setOutOfData(false);
        ControlResponseEvent event(&buffer);
        for (int steps = 0; !processor.outOfData(); ++steps) {
            // A full ring of 65536 bytes still leaves about 15 dispatches for each byte before
            // this gives up.
            if (steps > 1000000)
                return false;
            processor.dispatch(&event);
            // Reaching the end state does not by itself promise a message, and take() dereferences
            // it. As take() also deletes it, message() is asked again only after another
            // dispatch().
            if (processor.isAtEndState() && processor.message())
                take(processor.message());
        }
        return true;
    }

    void take(NevControlMessage* message)
    {
        // The payload pointer has to be fetched before the message goes. Deleting the message
        // leaves the payload alive, and payloads owns it from the next line on. The letters in
        // seen are the frame codes as characters: 0x45 is E, 0x44 is D, 0x41 is A.
        NevControlMsgPayload* payload = message->payload();
        delete message;
        payloads.emplace_back(payload);
        if (auto* enq = dynamic_cast<NevEnquireCmd*>(payload))
            seen << QString("E %1 %2").arg(enq->serial()).arg(QString::fromStdString(enq->modelString()));
        else if (auto* job = dynamic_cast<NevJobSetupCmd*>(payload))
            seen << QString("D %1 %2").arg(job->type()).arg(job->jobSetup().size());
        else if (auto* time = dynamic_cast<NevSetTimeCmd*>(payload))
            seen << QString("A %1").arg(time->time());
        else
            seen << "?";
    }
};

QByteArray jobSetupFrame()
{
    return frame(0x44,
        QByteArray::fromHex("14000300"
                            "03000400ecffffff"
                            "100004000c000000"
                            "00800a0003000100020003000000"));
}

// A frame of the given code whose CRC has 0x2A as its first byte.
QByteArray frameWithStarInCrc(uint8_t code)
{
    // Tries the values of the last two payload bytes until the CRC begins with the star that also
    // opens a frame. A reader that does not step over the CRC would take that byte for a new
    // header. Returns an empty array if no value fits.
    for (int b = 0; b < 65536; ++b) {
        QByteArray f = frame(code, QByteArray::fromHex("0102") + char(b & 0xFF) + char(b >> 8));
        if (uchar(f.at(f.size() - 2)) == 0x2A)
            return f;
    }
    return QByteArray();
}

// Five frames, of which four are reported: the one with code 0x42 must vanish without a trace in
// kSeen. The time 2a000000 is 42 and puts a star inside a payload, where it must not start a
// frame. Serial 4660 is 0x1234.
const QByteArray kStream = frame(0x45, enquiryPayload(5)) + jobSetupFrame() +
    frame(0x41, QByteArray::fromHex("2a000000")) + frame(0x42, QByteArray("xyz")) + frame(0x45, enquiryPayload(0));
const QStringList kSeen = {"E 4660 HF-Model X", "D 20 3", "A 42", "E 4660 "};

} // namespace

class TestNevControlProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { NevDiagnostics::setEnabled(false); }
    void splitAtEveryPosition_data();
    void splitAtEveryPosition();
    void oneByteAtATime();
    void droppedCodesAndNoise_data();
    void droppedCodesAndNoise();
    void everySectionCount();
    void waitsForPayloadAndPrints();
    void lengthAtTheBound();
    void randomBytesNeverHang();
};

void TestNevControlProcessor::splitAtEveryPosition_data()
{
    QTest::addColumn<QByteArray>("noise");
    QTest::newRow("clean") << QByteArray();
    QTest::newRow("one byte of noise") << QByteArray::fromHex("00");
    QTest::newRow("two bytes of noise") << QByteArray::fromHex("0011");
}

void TestNevControlProcessor::splitAtEveryPosition()
{
    QFETCH(QByteArray, noise);
    const QByteArray stream = noise + kStream;
    for (int split = 0; split <= stream.size(); ++split) {
        Feeder f;
        QVERIFY(f.push(stream.left(split)));
        QVERIFY(f.push(stream.mid(split)));
        QVERIFY2(f.seen == kSeen, qPrintable(QString("split %1: %2").arg(split).arg(f.seen.join('|'))));
        // An empty ring shows that the last frame's CRC was consumed too, not just its payload.
        QCOMPARE(f.buffer.count, uint64_t(0));
    }
}

void TestNevControlProcessor::oneByteAtATime()
{
    Feeder f;
    for (int i = 0; i < kStream.size(); ++i)
        QVERIFY(f.push(kStream.mid(i, 1)));
    QCOMPARE(f.seen, kSeen);

    // All at once, several responses in one read, in arrival order.
    Feeder g;
    QVERIFY(g.push(kStream + kStream));
    QCOMPARE(g.seen, kSeen + kSeen);
}

void TestNevControlProcessor::droppedCodesAndNoise_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("code 0x42") << frame(0x42, QByteArray::fromHex("0102"));
    QTest::newRow("code 0x43") << frame(0x43, QByteArray());
    QTest::newRow("unknown code") << frame(0x50, QByteArray("abc"));
    QTest::newRow("0x42 with a star in its CRC") << frameWithStarInCrc(0x42);
    QTest::newRow("unknown code with a star in its CRC") << frameWithStarInCrc(0x7A);
    QTest::newRow("noise") << QByteArray::fromHex("00ff1045");
    // The lengths fb03 and ffff are 1019 and 65535, low byte first. No payload follows either
    // header, so a processor that believed them would swallow the good frame sent next.
    QTest::newRow("length one above the bound") << QByteArray::fromHex("2a45fb03");
    QTest::newRow("largest length") << QByteArray::fromHex("2a45ffff");
}

void TestNevControlProcessor::droppedCodesAndNoise()
{
    QFETCH(QByteArray, before);
    QVERIFY(!before.isEmpty());
    const QByteArray after = frame(0x45, enquiryPayload(5));
    // Split right before the dropped frame's CRC as well as whole: a CRC
    // that arrives late must not be taken for the start of a frame.
    for (int split : {before.size() - 2, before.size()}) {
        Feeder f;
        QVERIFY(f.push(before.left(split)));
        QVERIFY(f.push(before.mid(split) + after));
        QCOMPARE(f.seen, QStringList {"E 4660 HF-Model X"});
    }

    // A response whose CRC contains a star and comes late.
    const QByteArray starred = frameWithStarInCrc(0x41);
    Feeder g;
    QVERIFY(g.push(starred.left(starred.size() - 2)));
    // The response is reported as soon as its payload is complete, with the two CRC bytes still to
    // come. They arrive in front of the next frame and must be skipped there, star included.
    QCOMPARE(g.seen.size(), 1);
    QVERIFY(g.push(starred.right(2) + after));
    QCOMPARE(g.seen.size(), 2);
    QCOMPARE(g.seen.last(), QString("E 4660 HF-Model X"));
}

void TestNevControlProcessor::everySectionCount()
{
    Feeder f;
    for (int n = 0; n <= 7; ++n)
        QVERIFY(f.push(frame(0x45, enquiryPayload(n))));
    QCOMPARE(f.payloads.size(), size_t(8));
    for (int n = 0; n <= 7; ++n) {
        auto* enq = dynamic_cast<NevEnquireCmd*>(f.payloads[size_t(n)].get());
        QVERIFY(enq);
        QCOMPARE(int(enq->enqVersion()), n);
        QCOMPARE(enq->sensitivity() != 0, n >= 1);
        QCOMPARE(enq->battPercent() != 0, n >= 3);
        QCOMPARE(enq->timeSrc() != 0, n >= 4);
        QCOMPARE(enq->modelString().empty(), n < 5);
    }
}

void TestNevControlProcessor::waitsForPayloadAndPrints()
{
    NevDiagnostics::setEnabled(true);
    std::ostringstream text;
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(text);
    Feeder f;
    const QByteArray setTime = frame(0x41, QByteArray::fromHex("01020304"));
    // Six bytes are the four of the header and two of the payload, which gives the "2/4" in the
    // expected text.
    bool ok = f.push(setTime.left(6)) && f.push(setTime.mid(6)) && f.push(frame(0x51, QByteArray("z"))) &&
        f.push(frame(0x1b, QByteArray("[")));
    // The stream is put back before the first check: a failing QVERIFY returns at once, and the
    // diagnostics would be left pointing at the local text.
    PelDiagnostics::setStream(old);
    NevDiagnostics::setEnabled(false);
    QVERIFY(ok);
    // The bytes 01 02 03 04 are 0x04030201 with the low byte first, which is 67305985.
    QCOMPARE(f.seen, QStringList {"A 67305985"});
    QCOMPARE(QString::fromStdString(text.str()),
        QString("STATE: readPayload OOD 2/4\n"
                "Command Response Payload : (type A): 01:02:03:04:\n"
                "Command Response Payload : (type Q): 7a:\n"
                "Unknown Command response received! Code=Q\n"
                "Command Response Payload : (type \\x1b): 5b:\n"
                "Unknown Command response received! Code=\\x1b\n"));
}

void TestNevControlProcessor::lengthAtTheBound()
{
    // The longest payload a frame buffer holds is still a response.
    Feeder f;
    // The time is in the first four bytes; the zeros after it do not change the value but must be
    // consumed, or the stream pushed next would not decode.
    QVERIFY(f.push(
        frame(0x41, QByteArray::fromHex("01020304") + QByteArray(NevControlProcessor::MaxPayloadLength - 4, '\0'))));
    QVERIFY(f.push(kStream));
    QCOMPARE(f.seen, QStringList {"A 67305985"} + kSeen);
    QCOMPARE(f.buffer.count, uint64_t(0));
}

void TestNevControlProcessor::randomBytesNeverHang()
{
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    QRandomGenerator rng(20240501);
    for (int round = 0; round < 200; ++round) {
        Feeder f;
        QByteArray junk(int(rng.bounded(1, 3000)), '\0');
        for (char& c : junk) {
            const quint32 r = rng.generate();
            // Plenty of stars and real codes so that headers are found.
            c = (r % 7 == 0) ? '\x2a' : (r % 11 == 0) ? char(0x44 + (r >> 8) % 2) : char(r >> 16);
        }
        // Random pieces, and pieces of real frames cut short.
        int offset = 0;
        while (offset < junk.size()) {
            const int n = int(rng.bounded(1, 200));
            QVERIFY(f.push(junk.mid(offset, n)));
            offset += n;
            if (rng.bounded(4) == 0)
                QVERIFY(f.push(kStream.left(int(rng.bounded(kStream.size())))));
        }
        // Whatever the junk announced is at most the bound plus a CRC;
        // once that much filler has passed, good frames decode again.
        QVERIFY(f.push(QByteArray(NevControlProcessor::MaxPayloadLength + 8, '\0')));
        // The junk may itself have produced responses, so only what is added from here on is
        // compared.
        const int before = f.seen.size();
        QVERIFY(f.push(kStream));
        QCOMPARE(f.seen.mid(before), kSeen);
    }
}

QTEST_APPLESS_MAIN(TestNevControlProcessor)
#include "tst_nevcontrolprocessor.moc"
