// SPDX-License-Identifier: MIT
#include "bytestream.h"
#include "circularbytebuffer.h"
#include "crc16.h"
#include "deserializationfactory.h"
#include "finitestatemachine.h"
#include "pelendian.h"
#include "primitiveserializer.h"

#include <QByteArray>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Looks without consuming, with offset counted from the read position. The result shrinks to the
// bytes really there, so a short ring gives a shorter array and not one padded with zeros.
QByteArray bytes(const CircularByteBuffer& ring, size_t n, size_t offset = 0)
{
    QByteArray out(int(n), '\0');
    const size_t got = ring.peek(reinterpret_cast<uint8_t*>(out.data()), n, offset);
    out.resize(int(got));
    return out;
}

// A two-state machine that counts how often each state ran.
class Toggle : public FiniteStateMachine
{
public:
    Toggle()
        : FiniteStateMachine(state(&Toggle::st_a))
    {
        addEndState(state(&Toggle::st_b));
    }
    void st_a(const StateEvent*)
    {
        ++a;
        transition(state(&Toggle::st_b));
    }
    void st_b(const StateEvent*)
    {
        ++b;
        transition(state(&Toggle::st_a));
    }
    int a = 0;
    int b = 0;
};

struct Pair : DeserializationFactory<Pair>
{
    uint16_t first = 0;
    uint32_t second = 0;
    static Pair* deserialize(ByteStream* s)
    {
        // The zero initialisers matter: a read that runs out of data leaves the remaining bytes of
        // a field as they were. The caller owns the new object.
        auto* p = new Pair;
        s->read(reinterpret_cast<char*>(&p->first), sizeof(p->first));
        s->read(reinterpret_cast<char*>(&p->second), sizeof(p->second));
        return p;
    }
};

} // namespace

class TestByteHandling : public QObject
{
    Q_OBJECT

private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<quint16>("crc");
        QTest::newRow("check value") << QByteArray("123456789") << quint16(0xBB3D);
        QTest::newRow("empty") << QByteArray() << quint16(0x0000);
        QTest::newRow("single 0x01") << QByteArray("\x01", 1) << quint16(0xC0C1);
        QTest::newRow("enquiry frame") << QByteArray::fromHex("2a570b0000000000000000000050c3") << quint16(0x529A);
    }
    void crc()
    {
        QFETCH(QByteArray, input);
        QFETCH(quint16, crc);
        QCOMPARE(calculateCrc(reinterpret_cast<const uint8_t*>(input.constData()), uint16_t(input.size())), crc);
    }

    void crcTableMatchesBitwiseCrc()
    {
        QCOMPARE(ausCrc16Table[1], uint16_t(0xC0C1));
        // For 128 only the last of the eight shifts moves out a one bit, so the entry is the
        // polynomial itself.
        QCOMPARE(ausCrc16Table[128], uint16_t(0xA001));
        // The table-driven CRC equals the plain bit-by-bit definition.
        std::vector<uint8_t> data(1000);
        // 37 is odd, so the bytes run through all 256 values before they repeat.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 37 + 11);
        uint16_t bitwise = 0;
        for (uint8_t byte : data) {
            bitwise ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                bitwise = (bitwise & 1) ? uint16_t((bitwise >> 1) ^ 0xA001) : uint16_t(bitwise >> 1);
        }
        QCOMPARE(calculateCrc(data.data(), uint16_t(data.size())), bitwise);
    }

    void ringWrapAndOverflow()
    {
        CircularByteBuffer ring(8);
        const uint8_t six[] = {1, 2, 3, 4, 5, 6};
        QCOMPARE(ring.write(six, 6), size_t(6));
        const uint8_t five[] = {7, 8, 9, 10, 11};
        // With 6 of 8 bytes used, only 7 and 8 are accepted. Unread data is not overwritten; the
        // caller has to look at the returned count.
        QCOMPARE(ring.write(five, 5), size_t(2));
        QCOMPARE(ring.count, uint64_t(8));
        uint8_t out[10] = {};
        QCOMPARE(ring.read(out, 10), size_t(8));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 8), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        QCOMPARE(ring.read(out, 1), size_t(0));
        QCOMPARE(ring.write(six, 0), size_t(0));

        // Now both indexes sit at 0 again after a full cycle; wrap a write.
        QCOMPARE(ring.readIndex, uint64_t(0));
        QCOMPARE(ring.writeIndex, uint64_t(0));
        ring.write(six, 5);
        ring.read(out, 5);
        QCOMPARE(ring.write(five, 5), size_t(5)); // 3 at the end, 2 at the start
        QCOMPARE(ring.writeIndex, uint64_t(2));
        // The rule that ties the three fields together, here (5 + 5) % 8 = 2.
        QCOMPARE(ring.writeIndex, (ring.readIndex + ring.count) % ring.capacity);
        QCOMPARE(bytes(ring, 5), QByteArray("\x07\x08\x09\x0a\x0b", 5));
        QCOMPARE(bytes(ring, 2, 3), QByteArray("\x0a\x0b", 2));
        // Skipping 4 of the 5 bytes leaves only the 11, so the next read asks for 5 and gets 1.
        QCOMPARE(ring.skip(4), size_t(4));
        QCOMPARE(ring.read(out, 5), size_t(1));
        QCOMPARE(out[0], uint8_t(11));
    }

    // An index that reaches the capacity must become 0 at once; left at 4 it would point past the
    // storage.
    void ringWriteEndingAtStorageEnd()
    {
        CircularByteBuffer ring(4);
        const uint8_t data[] = {1, 2, 3, 4};
        ring.write(data, 4);
        QCOMPARE(ring.writeIndex, uint64_t(0));
        uint8_t out[4];
        ring.read(out, 4);
        QCOMPARE(ring.readIndex, uint64_t(0));
    }

    void ringFind_data()
    {
        QTest::addColumn<int>("start"); // where in the storage the held bytes begin
        QTest::addColumn<int>("sought");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("found"); // from the front; -1 for none
        // Held: 01 02 09 03 09 04 in a ring of eight.
        QTest::newRow("first of two") << 0 << 9 << 6 << 2;
        QTest::newRow("before the storage wraps") << 5 << 9 << 6 << 2;
        QTest::newRow("after the storage wraps") << 6 << 9 << 6 << 2;
        QTest::newRow("the wrap between two") << 7 << 4 << 6 << 5;
        QTest::newRow("limit before it") << 6 << 9 << 2 << -1;
        QTest::newRow("limit just past it") << 6 << 9 << 3 << 2;
        QTest::newRow("limit past what is held") << 6 << 4 << 100 << 5;
        QTest::newRow("not held") << 3 << 7 << 6 << -1;
        QTest::newRow("zero limit") << 0 << 1 << 0 << -1;
    }

    void ringFind()
    {
        QFETCH(int, start);
        QFETCH(int, sought);
        QFETCH(int, limit);
        QFETCH(int, found);
        CircularByteBuffer ring(8);
        uint8_t scratch[8] = {};
        ring.write(scratch, size_t(start));
        ring.skip(size_t(start));
        const uint8_t held[] = {1, 2, 9, 3, 9, 4};
        QCOMPARE(ring.write(held, sizeof held), sizeof held);
        const size_t at = ring.find(uint8_t(sought), size_t(limit));
        QCOMPARE(at, found < 0 ? CircularByteBuffer::npos : size_t(found));
        // Looking takes nothing.
        QCOMPARE(bytes(ring, 6), QByteArray("\x01\x02\x09\x03\x09\x04", 6));
    }

    // A socket reads straight into the ring and a decoder reads frames
    // where they lie: the room offered never runs over the held bytes or
    // the storage's end, and a block that wraps is never offered whole.
    void ringFilledAndReadInPlace()
    {
        CircularByteBuffer ring(8);
        size_t room = 0;
        uint8_t* space = ring.writeSpace(&room);
        QCOMPARE(room, size_t(8));
        QCOMPARE(space, ring.storage);
        std::memcpy(space, "abcdef", 6);
        ring.commit(6);
        QCOMPARE(ring.contiguous(6), ring.storage);
        QVERIFY(!ring.contiguous(7));
        QCOMPARE(ring.skip(5), size_t(5));

        // Two bytes to the end, then the five in front of the held one.
        space = ring.writeSpace(&room);
        QCOMPARE(room, size_t(2));
        QCOMPARE(space, ring.storage + 6);
        std::memcpy(space, "gh", 2);
        ring.commit(2);
        space = ring.writeSpace(&room);
        QCOMPARE(room, size_t(5));
        QCOMPARE(space, ring.storage);
        std::memcpy(space, "ijklm", 5);
        ring.commit(5);
        ring.writeSpace(&room);
        QCOMPARE(room, size_t(0));
        QCOMPARE(bytes(ring, 8), QByteArray("fghijklm"));
        QVERIFY(ring.contiguous(3));
        QVERIFY(!ring.contiguous(4));

        // Emptied, it starts again at the front.
        ring.skip(8);
        space = ring.writeSpace(&room);
        QCOMPARE(room, size_t(8));
        QCOMPARE(space, ring.storage);
    }

    void byteStreamEndOfData()
    {
        const uint8_t block[] = {0x11, 0x22};
        ByteStream stream(block, sizeof(block));
        QCOMPARE(stream.bytesAvailable(), size_t(2));
        // The pattern has no zero byte, so untouched bytes can be told from cleared ones.
        uint32_t field = 0xAABBCCDD;
        stream.read(reinterpret_cast<char*>(&field), sizeof(field));
        // First two bytes filled (little-endian host), the rest untouched.
        QCOMPARE(field, 0xAABB2211u);
        QCOMPARE(stream.bytesAvailable(), size_t(0));
        QVERIFY(stream.fail());
        QVERIFY(stream.eof());
        // Once a read has failed, later reads leave their target alone too.
        uint8_t later = 0x77;
        stream.read(reinterpret_cast<char*>(&later), 1);
        QCOMPARE(later, uint8_t(0x77));
    }

    void byteStreamPeekAndPutback()
    {
        const uint8_t block[] = {0x32, 0x01};
        ByteStream stream(block, sizeof(block));
        QCOMPARE(stream.peek(), 0x32);
        QCOMPARE(stream.get(), 0x32);
        // After get() one byte is left; putting 0x32 back makes it two again.
        stream.putback(char(0x32));
        QCOMPARE(stream.bytesAvailable(), size_t(2));
    }

    void factoryDecodesShortBlockWithZeros()
    {
        const uint8_t block[] = {0x34, 0x12, 0x78};
        std::unique_ptr<Pair> p(Pair::create(block, sizeof(block)));
        QCOMPARE(p->first, uint16_t(0x1234));
        // 0x78 fills the lowest byte of second, and the other three keep the zeros set by Pair.
        QCOMPARE(p->second, uint32_t(0x78));
    }

    void primitiveSerializerRoundTrip()
    {
        const uint8_t text[] = {'a', 'b', 'c'};
        using S = PrimitiveSerializer<uint8_t*>;
        // Eight bytes stand before the three of text, and the first of them holds the count. Both
        // directions return the position just past the last byte used.
        QCOMPARE(S::serialize_size(3), size_t(11));
        uint8_t wire[16] = {};
        uint8_t* end = S::serialize(text, 3, wire);
        QCOMPARE(end - wire, ptrdiff_t(11));
        QCOMPARE(wire[0], uint8_t(3));
        uint8_t back[3] = {};
        const uint8_t* past = S::deserialize(wire, back);
        QCOMPARE(past - wire, ptrdiff_t(11));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(back), 3), QByteArray("abc"));
    }

    void stateMachine()
    {
        Toggle m;
        QVERIFY(!m.isAtEndState());
        QVERIFY(m.isEndState(FiniteStateMachine::state(&Toggle::st_b)));
        StateEvent e;
        // Runs st_a and moves on to st_b. The machine is then at its end state although st_b has
        // not run yet; the second dispatch runs it and goes back to st_a.
        m.dispatch(&e);
        QVERIFY(m.isAtEndState());
        m.dispatch(&e);
        QVERIFY(!m.isAtEndState());
        QCOMPARE(m.a, 1);
        QCOMPARE(m.b, 1);
        QVERIFY(m.initialState() == FiniteStateMachine::state(&Toggle::st_a));
    }

    // Both orders laid out by hand, so that a load or store that follows the
    // host's order (or the other format's) shows, and signed values survive.
    void byteOrders()
    {
        const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0xF8};
        QCOMPARE(PelEndian::loadLE<uint32_t>(bytes), 0xF8563412u);
        QCOMPARE(PelEndian::loadBE<uint32_t>(bytes), 0x123456F8u);
        QCOMPARE(PelEndian::loadBE<uint16_t>(bytes + 2), uint16_t(0x56F8));
        QCOMPARE(PelEndian::loadBE<int16_t>(bytes + 2), int16_t(0x56F8));
        QCOMPARE(PelEndian::loadBE<int32_t>(bytes), int32_t(0x123456F8));
        uint8_t out[4] = {};
        PelEndian::storeBE<uint32_t>(out, 0x123456F8u);
        QVERIFY(std::equal(out, out + 4, bytes));
        PelEndian::storeBE<int16_t>(out, int16_t(-2));
        QCOMPARE(out[0], uint8_t(0xFF));
        QCOMPARE(out[1], uint8_t(0xFE));
        QCOMPARE(PelEndian::loadBE<int16_t>(out), int16_t(-2));
    }

    void reversedCopy_data()
    {
        QTest::addColumn<int>("width");
        for (int w : {1, 2, 3, 4, 5})
            QTest::addRow("%d bytes a sample", w) << w;
    }
    // Every length up to a few wide steps, so that each way a copy can end
    // (a whole step, a part step, a part sample) is met: each sample turned
    // round, a part sample at the end copied as it is, nothing written past
    // the end.
    void reversedCopy()
    {
        QFETCH(int, width);
        for (int n = 0; n <= 100; ++n) {
            std::vector<uint8_t> src(static_cast<size_t>(n)), want(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                src[size_t(i)] = uint8_t(i * 37 + 11);
            const int whole = n / width * width;
            for (int i = 0; i < n; ++i)
                want[size_t(i)] = i < whole ? src[size_t(i / width * width + width - 1 - i % width)] : src[size_t(i)];
            std::vector<uint8_t> dst(static_cast<size_t>(n) + 16, 0xEE);
            PelEndian::copyReversed(dst.data(), src.data(), size_t(n), unsigned(width));
            QVERIFY2(std::equal(want.begin(), want.end(), dst.begin()), qPrintable(QString::number(n)));
            QVERIFY2(std::all_of(dst.begin() + n, dst.end(), [](uint8_t b) { return b == 0xEE; }),
                qPrintable(QString::number(n)));
        }
    }
};

QTEST_APPLESS_MAIN(TestByteHandling)
#include "tst_bytehandling.moc"
