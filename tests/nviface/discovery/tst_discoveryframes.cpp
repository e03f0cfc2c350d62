// SPDX-License-Identifier: MIT
#include "circularbytebuffer.h"
#include "diagnosticscapture.h"
#include "nevchangenetworkcmd.h"
#include "nevnetworkenqirecmd.h"
#include "nevresetdevicecmd.h"
#include "nevvantorcommand.h"
#include "nevvantorprocessor.h"
#include "testframes.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>
#include <vector>

using TestFrames::frame;

namespace {

// The command only borrows the payload: callers pass objects on their stack, which must not be
// deleted. The 1024 bytes must hold the whole frame, since serialize is not told the buffer size.
QByteArray encode(NevVantorCommandPayload* payload)
{
    uint8_t frame[1024];
    size_t size = 0;
    NevVantorCommand(payload).serialize(&size, frame);
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

// Builds a 26-byte payload: type, serial with its low byte first, six MAC bytes, address mode,
// four addresses. The MAC is stored back to front, so 5e 4d 3c 2b 1a 00 reads as 00:1a:2b:3c:4d:5e
// and lastMacByte is the first group shown.
QByteArray enquiryReply(uint8_t type, uint16_t serial, uint8_t lastMacByte, uint32_t ip)
{
    QByteArray p;
    p.append(char(type));
    p.append(char(serial & 0xFF));
    p.append(char(serial >> 8));
    p.append(QByteArray::fromHex("5e4d3c2b1a"));
    p.append(char(lastMacByte));
    p.append(char(ADDR_MODE_STATIC));
    for (uint32_t v : {ip, 0xFFFFFF00u, (ip & 0xFFFFFF00u) | 1u, 0x08080808u})
        p.append(reinterpret_cast<const char*>(&v), 4);
    return p;
}

// Feeds bytes in the given pieces and collects every decoded frame.
class Harness
{
public:
    Harness()
        : ring(16384)
    { }
    ~Harness()
    {
        for (NevVantorCommand* m : frames) {
            delete m->payload();
            delete m;
        }
    }

    void feed(const QByteArray& bytes)
    {
        ring.write(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        // The previous feed ended with this flag set; without clearing it the loop would not run.
        // The machine's state is kept, so a frame can continue across feeds.
        processor.setOutOfData(false);
        VantorMessageEvent event(&ring);
        int guard = 0;
        while (!processor.outOfData()) {
            // Stops a machine that neither finishes nor asks for more data. QVERIFY2 returns only
            // from feed, so the calling test runs on, already marked as failed.
            QVERIFY2(++guard < 100000, "processor made no progress");
            processor.dispatch(&event);
            // Looked at after each dispatch, because one feed may complete several frames.
            if (processor.isAtEndState())
                frames.push_back(processor.message());
        }
    }

    template <typename T>
    T* payload(size_t i) const
    {
        return dynamic_cast<T*>(frames.at(i)->payload());
    }

    CircularByteBuffer ring;
    NevVantorProcessor processor;
    std::vector<NevVantorCommand*> frames;
};

// An enquiry reply whose CRC is exactly the two bytes given.
QByteArray replyWithCrc(uint8_t first, uint8_t second)
{
    for (uint32_t v = 0; v < (1u << 24); ++v) {
        QByteArray f = frame(87, enquiryReply(5, uint16_t(v), uint8_t(v >> 16), 0x0A000003));
        if (uint8_t(f.at(f.size() - 2)) == first && uint8_t(f.at(f.size() - 1)) == second)
            return f;
    }
    return QByteArray();
}

} // namespace

class TestDiscoveryFrames : public QObject
{
    Q_OBJECT

private slots:
    void enquiryRequestFrame()
    {
        NevNetworkEnqireCmd payload(0, 0, PelNetHostInfo());
        payload.setResponsePort(50000);
        QCOMPARE(encode(&payload).toHex(' '), QByteArray("2a 57 0b 00 00 00 00 00 00 00 00 00 00 50 c3 9a 52"));
    }

    void enquiryRequestCarriesIdentity()
    {
        const uint8_t mac[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        PelNetHostInfo info;
        info.setMacAddress(mac);
        NevNetworkEnqireCmd payload(5, 0x1234, info);
        payload.setResponsePort(8);
        QCOMPARE(encode(&payload).mid(4, 11).toHex(' '), QByteArray("05 34 12 01 02 03 04 05 06 08 00"));
    }

    void changeRequestLayout()
    {
        const uint8_t mac[] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        NevChangeNetworkCmd payload;
        payload.setDeviceType(7);
        payload.setSerialNo(300);
        payload.setNetInfo(PelNetHostInfo(0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 0x08080404, mac, ADDR_MODE_STATIC));
        payload.setResponsePort(0x1234);
        const QByteArray f = encode(&payload);
        QCOMPARE(f.size(), 4 + 28 + 2);
        QCOMPARE(f.mid(0, 4).toHex(' '), QByteArray("2a 58 1c 00"));
        QCOMPARE(f.mid(4, 28).toHex(' '),
            QByteArray("07 2c 01 aa bb cc dd ee ff 34 12 02 0a 01 a8 c0 00 ff ff ff 01 01 a8 c0 04 04 08 08"));
    }

    void resetRequestText_data()
    {
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("one digit") << quint16(8) << QByteArray("MAC=00:1a:2b:3c:4d:5e;PORT=8");
        QTest::newRow("five digits") << quint16(50000) << QByteArray("MAC=00:1a:2b:3c:4d:5e;PORT=50000");
    }
    void resetRequestText()
    {
        QFETCH(quint16, port);
        QFETCH(QByteArray, text);
        const uint8_t mac[] = {0x5e, 0x4d, 0x3c, 0x2b, 0x1a, 0x00};
        NevResetDeviceCmd payload {PelMacAddr(mac)};
        payload.setResponsePort(port);
        DiagnosticsCapture out;
        const QByteArray f = encode(&payload);
        QCOMPARE(int(uint8_t(f[2])), text.size());
        QCOMPARE(f.mid(4, text.size()), text);
        QCOMPARE(out.text(), QString("00:1a:2b:3c:4d:5e;%1\n").arg(port));
    }

    void resetReplyParse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("mac");
        QTest::newRow("upper case with port") << QByteArray("MAC=00:1A:2B:3C:4D:5E;PORT=8") << "00:1a:2b:3c:4d:5e";
        QTest::newRow("lower case exact 21") << QByteArray("MAC=ab:cd:ef:01:23:45") << "ab:cd:ef:01:23:45";
        QTest::newRow("garbage") << QByteArray("hello world, not a mac") << "00:00:00:00:00:00";
        QTest::newRow("truncated") << QByteArray("MAC=12:34") << "12:34:00:00:00:00";
        QTest::newRow("empty") << QByteArray() << "00:00:00:00:00:00";
    }
    void resetReplyParse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, mac);
        DiagnosticsCapture out;
        std::unique_ptr<NevResetDeviceCmd> cmd(
            NevResetDeviceCmd::create(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())));
        QCOMPARE(QString::fromStdString(cmd->macAddress().toString()), mac);
        QCOMPARE(out.text(), mac + "\n");
    }

    void resetRoundTrip()
    {
        const uint8_t mac[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab};
        NevResetDeviceCmd request {PelMacAddr(mac)};
        request.setResponsePort(4711);
        DiagnosticsCapture out;
        const QByteArray f = encode(&request);
        const QByteArray text = f.mid(4, int(uint8_t(f[2])));
        std::unique_ptr<NevResetDeviceCmd> reply(
            NevResetDeviceCmd::create(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())));
        QVERIFY(reply->macAddress() == PelMacAddr(mac));
    }

    void enquiryReplyDecodes()
    {
        Harness h;
        h.feed(frame(87, enquiryReply(5, 1234, 0x00, 0xC0A8010A)));
        QCOMPARE(h.frames.size(), size_t(1));
        auto* reply = h.payload<NevNetworkEnqireCmd>(0);
        QVERIFY(reply);
        QCOMPARE(reply->deviceType(), uint8_t(5));
        QCOMPARE(reply->serialNo(), uint16_t(1234));
        // The reply has its address mode where the request has the port, so there is no port to
        // read and it stays 0.
        QCOMPARE(reply->responsePort(), uint16_t(0));
        QCOMPARE(QString::fromStdString(reply->netInfo().macAddress().toString()), QString("00:1a:2b:3c:4d:5e"));
        QCOMPARE(QString::fromStdString(reply->netInfo().ipAddress().toString()), QString("192.168.1.10"));
        QCOMPARE(QString::fromStdString(reply->netInfo().gateway().toString()), QString("192.168.1.1"));
        QCOMPARE(reply->netInfo().addressMode(), ADDR_MODE_STATIC);
    }

    void changeReplyCarriesError()
    {
        QByteArray p = enquiryReply(8, 9, 1, 0x0A000005);
        // Offset 9..10 is the error; the rest moves up by two bytes.
        p.insert(9, QByteArray::fromHex("fdff"));
        Harness h;
        h.feed(frame(88, p));
        auto* reply = h.payload<NevChangeNetworkCmd>(0);
        QVERIFY(reply);
        // fd ff is 0xFFFD, or -3 as a signed 16-bit number. The address check below shows that the
        // fields behind the error are read from their shifted places.
        QCOMPARE(reply->error(), int16_t(-3));
        QCOMPARE(QString::fromStdString(reply->netInfo().ipAddress().toString()), QString("10.0.0.5"));
    }

    void splitAtEveryPosition()
    {
        const QByteArray f = frame(87, enquiryReply(2, 77, 0x10, 0x0A4D0102));
        // Both ends are included, so one feed is empty at cut 0 and at f.size(): 33 splits for the
        // 32-byte frame.
        for (int cut = 0; cut <= f.size(); ++cut) {
            Harness h;
            h.feed(f.left(cut));
            h.feed(f.mid(cut));
            QCOMPARE(h.frames.size(), size_t(1));
            QCOMPARE(h.payload<NevNetworkEnqireCmd>(0)->serialNo(), uint16_t(77));
        }
    }

    void severalFramesAndNoise_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("serials");
        const QByteArray a = frame(87, enquiryReply(5, 1, 1, 0x0A000001));
        const QByteArray b = frame(87, enquiryReply(5, 2, 2, 0x0A000002));
        QByteArray damaged = b;
        damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0xFF);
        QTest::newRow("two in one datagram") << a + b << QList<int> {1, 2};
        QTest::newRow("garbage before") << QByteArray::fromHex("0011") + a << QList<int> {1};
        QTest::newRow("stray markers before") << QByteArray::fromHex("2a2a2a") + a << QList<int> {1};
        QTest::newRow("bad CRC still delivered") << damaged << QList<int> {2};
        QTest::newRow("huge length is noise") << QByteArray::fromHex("2a57ffff") + a << QList<int> {1};
        QTest::newRow("unknown code then frame") << frame(0x41, "xyz") + b << QList<int> {2};
    }
    void severalFramesAndNoise()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, serials);
        DiagnosticsCapture out;
        Harness h;
        h.feed(stream);
        QCOMPARE(int(h.frames.size()), serials.size());
        for (int i = 0; i < serials.size(); ++i)
            QCOMPARE(int(h.payload<NevNetworkEnqireCmd>(size_t(i))->serialNo()), serials.at(i));
    }

    void lateCrcIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("late");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("owed");
        const QByteArray next = frame(87, enquiryReply(5, 2, 2, 0x0A000002));
        // "* W" then a zero length would be a whole enquiry reply of its own.
        const QByteArray header = replyWithCrc(0x2A, 87);
        QTest::newRow("CRC looking like a header, both bytes late")
            << header << QByteArray::fromHex("0000") + next << 2;
        QTest::newRow("CRC looking like a header, second byte late")
            << header << QByteArray::fromHex("0000") + next << 1;
        QTest::newRow("star in the CRC, then a frame") << replyWithCrc(0x2A, 0x00) << next << 2;
        QTest::newRow("unknown code, CRC late") << frame(0x41, "xyz") << QByteArray::fromHex("0000") + next << 2;
    }
    void lateCrcIsSkipped()
    {
        QFETCH(QByteArray, late);
        QFETCH(QByteArray, after);
        QFETCH(int, owed);
        QVERIFY(!late.isEmpty());
        DiagnosticsCapture out;
        Harness h;
        h.feed(late.left(late.size() - owed));
        h.feed(late.right(owed));
        QCOMPARE(h.ring.count, uint64_t(0));
        h.feed(after);
        QCOMPARE(h.ring.count, uint64_t(0));
        QList<int> serials;
        for (size_t i = 0; i < h.frames.size(); ++i) {
            auto* reply = h.payload<NevNetworkEnqireCmd>(i);
            QVERIFY(reply);
            serials << reply->serialNo();
        }
        QCOMPARE(serials.size(), late.at(1) == char(87) ? 2 : 1);
        QCOMPARE(serials.last(), 2);
    }

    void unknownCodeIsReported()
    {
        DiagnosticsCapture out;
        Harness h;
        h.feed(frame(0x41, "abc"));
        QVERIFY(h.frames.empty());
        QVERIFY(out.text().startsWith("Unknown Vantor message received! Code=0x41\n"));
        QVERIFY(h.processor.currentState() == FiniteStateMachine::state(&NevVantorProcessor::st_sync));
    }

    void waitsForMissingBytes()
    {
        Harness h;
        h.feed(QByteArray::fromHex("2a57"));
        QCOMPARE(h.ring.count, uint64_t(2)); // fewer than a header: nothing taken
        const QByteArray f = frame(87, enquiryReply(5, 5, 5, 5));
        Harness g;
        // Ten bytes are the header and 6 of the 26 payload bytes, so the machine has to pause
        // inside the payload and resume there.
        g.feed(f.left(10));
        QVERIFY(g.frames.empty());
        QVERIFY(g.processor.currentState() == FiniteStateMachine::state(&NevVantorProcessor::st_readPayload));
        g.feed(f.mid(10));
        QCOMPARE(g.frames.size(), size_t(1));
    }

    void shortPayloadReadsZeros()
    {
        Harness h;
        // 05 is the type and 03 the low byte of the serial; the missing high byte and the address
        // read as zero.
        h.feed(frame(87, QByteArray::fromHex("0503")));
        auto* reply = h.payload<NevNetworkEnqireCmd>(0);
        QCOMPARE(reply->deviceType(), uint8_t(5));
        QCOMPARE(reply->serialNo(), uint16_t(3));
        QCOMPARE(reply->netInfo().ipAddress().toInt(), 0u);
    }

    void randomBytesNeverStopGoodFrames()
    {
        DiagnosticsCapture out;
        // The fixed seed repeats the same bytes in each run, so a failure can be reproduced.
        QRandomGenerator rng(1234);
        for (int round = 0; round < 200; ++round) {
            Harness h;
            QByteArray junk(int(rng.bounded(2000)), '\0');
            for (char& c : junk)
                c = char(rng.bounded(256));
            h.feed(junk);
            const size_t before = h.frames.size();
            // Enough filler to flush any frame the junk may have started.
            h.feed(QByteArray(NevVantorProcessor::MaxPayloadLength + 8, '\0'));
            // The zero filler holds no marker, so it cannot open a frame that would swallow this
            // one.
            h.feed(frame(87, enquiryReply(5, 4242, 0x42, 0x0A000042)));
            // Junk may yield frames by chance, since a wrong CRC does not stop delivery. So only
            // growth is required, and the last frame must be the good one.
            QVERIFY(h.frames.size() > before);
            QCOMPARE(h.payload<NevNetworkEnqireCmd>(h.frames.size() - 1)->serialNo(), uint16_t(4242));
        }
    }
};

QTEST_APPLESS_MAIN(TestDiscoveryFrames)
#include "tst_discoveryframes.moc"
