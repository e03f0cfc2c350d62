// SPDX-License-Identifier: MIT
// The discovery controller against a fake device in the test's own network
// namespace: one veth carries two local addresses, a second veth one more,
// and a listener on the discovery port plays a device that hears both.

#include "nevvantorcontroller.h"
#include "nevvantorprocessor.h"
#include "pelmetatypes.h"
#include "testframes.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

using TestFrames::frame;

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

template <typename T>
void put(QByteArray* out, T value)
{
    out->append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Reply payload of an enquiry (26 bytes) or, with an error, of a change (28).
QByteArray reply(uint8_t type, uint16_t serial, uint8_t macByte, uint32_t ip, const int16_t* error = nullptr)
{
    QByteArray p;
    put(&p, type);
    put(&p, serial);
    p.append(char(macByte));
    p.append(QByteArray::fromHex("0000000002"));
    if (error)
        put(&p, *error);
    put(&p, uint8_t(ADDR_MODE_STATIC));
    put(&p, ip);
    put(&p, 0xFFFFFF00u);
    put(&p, (ip & 0xFFFFFF00u) | 1u);
    put(&p, 0x0A000035u);
    return p;
}

// Plays one device (or a whole fleet) on the discovery port.
class FakeDevice : public QObject
{
public:
    using Responder = std::function<QList<QByteArray>(const QByteArray& request)>;

    FakeDevice()
    {
        clock.start();
        socket.setParent(this); // moves along when the device runs on a thread
        socket.bind(QHostAddress(QHostAddress::AnyIPv4), NevVantorController::DiscoveryPort, QUdpSocket::ShareAddress);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                requests.append(d.data());
                arrivals.append(clock.elapsed());
                sources.append(d.senderAddress().toString());
                const QByteArray r = d.data();
                if (r.size() < 15)
                    continue;
                const quint16 port = quint16(uint8_t(r[13]) | (uint8_t(r[14]) << 8));
                ports.insert(r[1] == 'Y' ? 0 : port);
                portOf.insert(d.senderAddress().toString(), port);
                if (!respond)
                    continue;
                int sent = 0;
                for (const QByteArray& answer : respond(r)) {
                    socket.writeDatagram(answer, d.senderAddress(), r[1] == 'Y' ? resetPort(r) : port);
                    if (burst > 0 && ++sent % burst == 0)
                        QThread::usleep(2000);
                }
            }
        });
    }

    static quint16 resetPort(const QByteArray& r)
    {
        const int at = r.indexOf("PORT=");
        return quint16(r.mid(at + 5, int(uint8_t(r[2])) - (at - 4) - 5).toUInt());
    }

    QUdpSocket socket;
    Responder respond;
    int burst = 0; // a pause of 2 ms after every this many answers (0: none)
    QList<QByteArray> requests;
    QList<qint64> arrivals; // ms since the device started, by request
    QElapsedTimer clock;
    QStringList sources;
    std::set<quint16> ports;
    QHash<QString, quint16> portOf; // response port by the request's source
};

// Answers of a fleet of recorders 1..count to an enquiry.
QList<QByteArray> fleetReplies(int count)
{
    QList<QByteArray> all;
    for (int i = 0; i < count; ++i)
        all.append(frame(87, reply(2, uint16_t(i + 1), uint8_t(i), 0x0A090000u + uint32_t(i))));
    return all;
}

// Bytes waiting in the receive queue of this namespace's UDP socket bound
// to the port, as the kernel counts them; -1 when there is none.
qint64 udpQueued(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    table.readLine();
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1].split(':').value(1).toUInt(nullptr, 16) == port)
            return fields[4].split(':').value(1).toLongLong(nullptr, 16);
    }
    return -1;
}

int socketCount()
{
    NevVantorController controller;
    std::unique_ptr<QList<QUdpSocket*>> sockets(controller.getUdpSockets());
    qDeleteAll(*sockets);
    return sockets->size();
}

} // namespace

class TestVantorController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qgetenv("VANTOR_ISOLATED") != "1")
            QSKIP("reshapes the network: runs only in a namespace of its own (tools/testnet/isolate)");
        QVERIFY(run("ip", {"link", "add", "vt0", "type", "veth", "peer", "name", "vt1"}));
        QVERIFY(run("ip", {"addr", "add", "10.9.0.1/24", "dev", "vt0"}));
        QVERIFY(run("ip", {"addr", "add", "10.9.1.1/24", "dev", "vt0"}));
        QVERIFY(run("ip", {"link", "set", "vt0", "up"}));
        QVERIFY(run("ip", {"link", "set", "vt1", "up"}));
        QVERIFY(run("ip", {"route", "add", "default", "dev", "vt0"}));
        QVERIFY(run("ip", {"link", "add", "vu0", "type", "veth", "peer", "name", "vu1"}));
        QVERIFY(run("ip", {"addr", "add", "10.9.2.1/24", "dev", "vu0"}));
        QVERIFY(run("ip", {"link", "set", "vu0", "up"}));
        QVERIFY(run("ip", {"link", "set", "vu1", "up"}));
        // Stand-ins for devices' own addresses; lo sends nothing.
        for (const char* device : {"10.9.0.2/32", "10.9.1.7/32", "10.9.2.7/32", "10.9.3.7/32"})
            QVERIFY(run("ip", {"addr", "add", device, "dev", "lo"}));
        QTRY_COMPARE_WITH_TIMEOUT(socketCount(), 2, 5000);
    }

    void oneSocketPerInterface()
    {
        NevVantorController controller;
        // Past the last copy, which the search's end would cut off.
        controller.setTimeoutPeriod(NevVantorController::EnquiryCopies * NevVantorController::EnquiryInterval + 300);
        FakeDevice device;
        QSignalSpy timeouts(&controller, &NevVantorController::timeout);
        controller.netEnquire(NevDevice());
        // Each interface's own address, not a second one from vt0; the
        // enquiry goes several times, a while apart, to lose nothing on a
        // link that drops the odd datagram.
        const int copies = NevVantorController::EnquiryCopies;
        QTRY_COMPARE(device.requests.size(), 2 * copies);
        QCOMPARE(device.ports.size(), size_t(2));
        QStringList sources = device.sources;
        sources.sort();
        QStringList expected;
        for (const char* source : {"10.9.0.1", "10.9.2.1"}) {
            for (int i = 0; i < copies; ++i)
                expected << QString::fromLatin1(source);
        }
        QCOMPARE(sources, expected);
        for (const QByteArray& r : device.requests) {
            QCOMPARE(r.size(), 17);
            QCOMPARE(r.mid(0, 4).toHex(), QByteArray("2a570b00"));
            QCOMPARE(r.mid(4, 9), QByteArray(9, '\0'));
        }
        for (const QString& source : {QString("10.9.0.1"), QString("10.9.2.1")}) {
            QList<qint64> times;
            for (int i = 0; i < device.sources.size(); ++i) {
                if (device.sources.at(i) == source)
                    times << device.arrivals.at(i);
            }
            QCOMPARE(times.size(), copies);
            const qint64 spread = times.last() - times.first();
            QVERIFY2(spread >= (copies - 1) * NevVantorController::EnquiryInterval * 5 / 6,
                qPrintable(QString::number(spread)));
        }
        QTRY_COMPARE(timeouts.count(), 2);
        QCOMPARE(device.requests.size(), 2 * copies);
    }

    // Answers to the copies of one enquiry: the same settings again tell
    // nothing new; changed ones do.
    void repeatedEnquiryReplies_data()
    {
        QTest::addColumn<bool>("changing");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("decoded");
        // Two interfaces, two answers to every copy.
        const int all = 2 * 2 * NevVantorController::EnquiryCopies;
        QTest::newRow("unchanged: one find per interface") << false << 2 << 2;
        QTest::newRow("changed each time: every one") << true << all << all;
    }
    void repeatedEnquiryReplies()
    {
        QFETCH(bool, changing);
        QFETCH(int, expected);
        QFETCH(int, decoded);
        NevVantorController controller;
        FakeDevice device;
        uint32_t ip = 0x0A090002;
        // Two answers to every copy, as a device on a flaky link may send.
        device.respond = [changing, &ip](const QByteArray&) {
            QList<QByteArray> answers;
            for (int i = 0; i < 2; ++i)
                answers << frame(87, reply(5, 1234, 0x5e, changing ? ip++ : ip));
            return answers;
        };
        QSignalSpy found(&controller, &NevVantorController::deviceFound);
        controller.netEnquire(NevDevice());
        QTRY_COMPARE(device.requests.size(), 2 * NevVantorController::EnquiryCopies);
        QTRY_COMPARE(found.count(), expected);
        QTest::qWait(300);
        QCOMPARE(found.count(), expected);
        QCOMPARE(controller.datagramsDecoded(), quint64(decoded));
    }

    // Datagrams sent straight to the controller, in order. Each step is
    // "FROM/N TO REPLY DECODED": from address FROM (N tells its sockets
    // apart) to TO at the port of vt0's socket, reply A or B (the same
    // device with other settings), and the datagrams decoded once it is
    // taken; or "search" for a new enquiry.
    void copiesOfADatagram_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("found");
        const QString a = "10.9.0.2/0 10.9.0.1 A ";
        QTest::newRow("the same three times: decoded once") << QStringList {a + "1", a + "1", a + "1"} << 1;
        const QString b = "10.9.0.2/0 10.9.0.1 B ";
        QTest::newRow("changed: decoded, found") << QStringList {a + "1", b + "2", b + "2"} << 2;
        QTest::newRow("changed and back: found again") << QStringList {a + "1", b + "2", a + "3", a + "3"} << 3;
        // The repeat check still knows it for the same device.
        QTest::newRow("same bytes from another socket: decoded")
            << QStringList {a + "1", "10.9.0.2/1 10.9.0.1 A 2"} << 1;
        QTest::newRow("same bytes on another interface: both")
            << QStringList {a + "1", "10.9.2.7/0 10.9.2.1 A 2", "10.9.2.7/0 10.9.2.1 A 2"} << 2;
        QTest::newRow("a new search takes it again") << QStringList {a + "1", "search", a + "2", a + "2"} << 2;
    }
    void copiesOfADatagram()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, found);
        NevVantorController controller;
        FakeDevice device;
        QSignalSpy finds(&controller, &NevVantorController::deviceFound);
        controller.netEnquire(NevDevice());
        QTRY_VERIFY(device.portOf.contains("10.9.0.1"));
        std::map<QString, std::unique_ptr<QUdpSocket>> peers;
        quint64 decoded = 0;
        for (const QString& step : steps) {
            if (step == "search") {
                const quint16 old = device.portOf.value("10.9.0.1");
                controller.netEnquire(NevDevice());
                QTRY_VERIFY(device.portOf.value("10.9.0.1") != old);
                continue;
            }
            const QStringList f = step.split(' ');
            std::unique_ptr<QUdpSocket>& peer = peers[f.at(0)];
            if (!peer) {
                peer = std::make_unique<QUdpSocket>();
                QVERIFY(peer->bind(QHostAddress(f.at(0).section('/', 0, 0)), 0));
            }
            const uint32_t ip = f.at(2) == "A" ? 0x0A090002 : 0x0A090003;
            peer->writeDatagram(
                frame(87, reply(5, 1234, 0x5e, ip)), QHostAddress(f.at(1)), device.portOf.value("10.9.0.1"));
            // Waiting for a decode keeps the order; a copy dropped
            // undecoded shows only in the end.
            decoded = f.at(3).toULongLong();
            QTRY_COMPARE(controller.datagramsDecoded(), decoded);
        }
        QTest::qWait(200);
        QCOMPARE(controller.datagramsDecoded(), decoded);
        QCOMPARE(finds.count(), found);
    }

    // A frame never runs on into the next datagram: one cut short is
    // dropped, and the reply after it is read from its own first byte.
    void cutFrameEndsWithItsDatagram_data()
    {
        QTest::addColumn<int>("kept");
        QTest::newRow("header only") << 4;
        QTest::newRow("part of the payload") << 12;
        QTest::newRow("all but the last payload byte") << 29;
    }
    void cutFrameEndsWithItsDatagram()
    {
        QFETCH(int, kept);
        NevVantorController controller;
        FakeDevice device;
        device.respond = [kept](const QByteArray&) {
            return QList<QByteArray> {
                frame(87, reply(5, 8, 8, 0x0A090008)).left(kept), frame(87, reply(5, 9, 9, 0x0A090009))};
        };
        QSignalSpy found(&controller, &NevVantorController::deviceFound);
        controller.netEnquire(NevDevice());
        QTRY_COMPARE(found.count(), 2);
        QTest::qWait(400);
        QCOMPARE(found.count(), 2);
        for (const QList<QVariant>& args : found) {
            const auto dev = args.at(0).value<std::shared_ptr<NevDevice>>();
            QCOMPARE(dev->serial(), uint16_t(9));
            QCOMPARE(QString::fromStdString(dev->netHostInfo().macAddress().toString()), QString("02:00:00:00:00:09"));
        }
    }

    void enquiryRepliesBecomeDevices()
    {
        NevVantorController controller;
        FakeDevice device;
        device.respond = [](const QByteArray&) {
            return QList<QByteArray> {frame(87, reply(5, 1234, 0x5e, 0x0A090002))};
        };
        QSignalSpy found(&controller, &NevVantorController::deviceFound);
        controller.netEnquire(NevDevice());
        QTRY_COMPARE(found.count(), 2); // one reply per interface
        const auto dev = found.at(0).at(0).value<std::shared_ptr<NevDevice>>();
        QCOMPARE(dev->serial(), uint16_t(1234));
        QCOMPARE(dev->devType(), DEV_HYDREL_HF);
        QCOMPARE(QString::fromStdString(dev->netHostInfo().ipAddress().toString()), QString("10.9.0.2"));
        QCOMPARE(QString::fromStdString(dev->netHostInfo().macAddress().toString()), QString("02:00:00:00:00:5e"));
        QCOMPARE(dev->netStat(), NetStatusUnknown);
        QCOMPARE(int(dev->status()), 2);
        // The interface's last IPv4 address names where it was found.
        // Each names the interface its reply came in on.
        QStringList interfaces;
        for (const QList<QVariant>& args : found)
            interfaces << QString::fromStdString(
                args.at(0).value<std::shared_ptr<NevDevice>>()->commsIfaceAddr().toString());
        interfaces.sort();
        QCOMPARE(interfaces, (QStringList {"10.9.0.1", "10.9.2.1"}));
    }

    // The interface a reply came in on, and of its addresses the one on the
    // sender's subnet, whichever socket it reached.
    void replyNamesItsArrivalInterface_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first subnet") << "10.9.0.2"
                                      << "10.9.0.1"
                                      << "10.9.0.1";
        QTest::newRow("second subnet of the interface") << "10.9.1.7"
                                                        << "10.9.0.1"
                                                        << "10.9.1.1";
        QTest::newRow("other interface than the socket's") << "10.9.2.7"
                                                           << "10.9.2.1"
                                                           << "10.9.2.1";
        QTest::newRow("no subnet matches: the first") << "10.9.3.7"
                                                      << "10.9.0.1"
                                                      << "10.9.0.1";
    }
    void replyNamesItsArrivalInterface()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        NevVantorController controller;
        FakeDevice device;
        QSignalSpy found(&controller, &NevVantorController::deviceFound);
        controller.netEnquire(NevDevice());
        QTRY_VERIFY(device.portOf.contains("10.9.0.1"));
        // Always to the port of vt0's socket.
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(from), 0));
        peer.writeDatagram(frame(87, reply(5, 7, 7, QHostAddress(from).toIPv4Address())), QHostAddress(to),
            device.portOf.value("10.9.0.1"));
        QTRY_COMPARE(found.count(), 1);
        QCOMPARE(
            QString::fromStdString(found.at(0).at(0).value<std::shared_ptr<NevDevice>>()->commsIfaceAddr().toString()),
            expected);
    }

    void enquiryNamesOneDevice()
    {
        NevVantorController controller;
        FakeDevice device;
        const uint8_t mac[] = {1, 2, 3, 4, 5, 6};
        PelNetHostInfo info(0x0A000001u);
        info.setMacAddress(mac);
        controller.netEnquire(NevDevice(77, DEV_HYDREL_AF, info));
        QTRY_COMPARE(device.requests.size(), 2);
        QCOMPARE(device.requests.at(0).mid(4, 9).toHex(), QByteArray("074d00010203040506"));
    }

    void changeReplies_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString head = "The network configuration was rejected by Hydrel AF #300.\n\nReason: ";
        QTest::newRow("accepted") << 0 << QString();
        QTest::newRow("device error") << -1 << head + "An error occured in the device.";
        QTest::newRow("address") << 1 << head + "The IP address was invalid.";
        QTest::newRow("subnet") << 2 << head + "The subnet was invalid.";
        QTest::newRow("gateway") << 3 << head + "The gateway address was invalid.";
        QTest::newRow("broadcast") << 4 << head + "The IP address was a broadcast address.";
        QTest::newRow("same") << 5 << head + "The IP address given was the same as the device's existing address.";
        QTest::newRow("mode") << 6 << head + "The address acquisition mode was invalid.";
        QTest::newRow("unlisted code") << 9 << head;
    }
    void changeReplies()
    {
        QFETCH(int, error);
        QFETCH(QString, message);
        NevVantorController controller;
        FakeDevice device;
        // It hears the request on both interfaces. A device that took the
        // settings finds the repeat the same as what it has.
        int asked = 0;
        device.respond = [error, &asked](const QByteArray& r) {
            const int16_t code = int16_t(error == 0 && asked++ > 0 ? 5 : error);
            QByteArray answer = frame(88, reply(7, 300, 0x01, 0x0A090063, &code));
            return r[1] == 'X' ? QList<QByteArray> {answer} : QList<QByteArray> {};
        };
        QSignalSpy errors(&controller, &NevVantorController::error);
        QSignalSpy changed(&controller, &NevVantorController::deviceChanged);
        const uint8_t mac[] = {1, 0, 0, 0, 0, 2};
        controller.changeNetSettings(
            300, 7, PelNetHostInfo(0x0A090063, 0xFFFFFF00, 0x0A090001, 0, mac, ADDR_MODE_STATIC));
        QTRY_COMPARE(device.requests.size(), 2);
        const QByteArray request = device.requests.at(0);
        QCOMPARE(request.size(), 34);
        QCOMPARE(request.mid(4 + 11, 17).toHex(),
            QByteArray("02630009"
                       "0a00ffffff"
                       "0100090a"
                       "00000000"));
        // One answer to one request, however many copies came back; a
        // change is never sent twice.
        QTest::qWait(400);
        QCOMPARE(device.requests.size(), 2);
        if (error == 0) {
            QCOMPARE(changed.count(), 1);
            QCOMPARE(errors.count(), 0);
            const auto dev = changed.at(0).at(0).value<std::shared_ptr<NevDevice>>();
            QCOMPARE(QString::fromStdString(dev->netHostInfo().ipAddress().toString()), QString("10.9.0.99"));
            QCOMPARE(dev->commsIfaceAddr().toInt(), 0u);
        } else {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(changed.count(), 0);
            QCOMPARE(errors.at(0).at(0).toString(), message);
        }
    }

    void resetReply()
    {
        NevVantorController controller;
        FakeDevice device;
        device.respond = [](const QByteArray& r) {
            return QList<QByteArray> {frame(89, r.mid(4, int(uint8_t(r[2]))))};
        };
        QSignalSpy resets(&controller, &NevVantorController::deviceReset);
        const uint8_t mac[] = {0x5e, 0x4d, 0x3c, 0x2b, 0x1a, 0x00};
        controller.resetDevice(PelMacAddr(mac));
        QTRY_COMPARE(device.requests.size(), 2);
        QTRY_COMPARE(resets.count(), 1);
        QVERIFY(resets.at(0).at(0).value<PelMacAddr>() == PelMacAddr(mac));
        QVERIFY(device.requests.at(0).mid(4).startsWith("MAC=00:1a:2b:3c:4d:5e;PORT="));
        QTest::qWait(400);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(device.requests.size(), 2);
        // A second reset is a second request, with an answer of its own.
        controller.resetDevice(PelMacAddr(mac));
        QTRY_COMPARE(resets.count(), 2);
    }

    void burstLargerThanRingBuffer()
    {
        // 1000 replies of 32 bytes are twice the ring buffer; none may be lost.
        // The device answers in this thread, so they all wait in the
        // socket's queue before the controller first looks; that one look
        // takes them all, in many calls of one batch each, before anything
        // is decoded: a fleet's answer must not wait for the event loop's
        // passes while the kernel's queue fills.
        NevVantorController controller;
        FakeDevice device;
        int asked = 0;
        device.respond = [&asked](const QByteArray&) {
            // Answer on the first socket only.
            return asked++ > 0 ? QList<QByteArray>() : fleetReplies(1000);
        };
        std::set<int> serials;
        qint64 leftAtFirst = -2;
        connect(&controller, &NevVantorController::deviceFound, this, [&](std::shared_ptr<NevDevice> dev) {
            if (serials.empty())
                leftAtFirst = udpQueued(device.portOf.value(device.sources.value(0)));
            serials.insert(dev->serial());
        });
        controller.netEnquire(NevDevice());
        QTRY_COMPARE_WITH_TIMEOUT(int(serials.size()), 1000, 10000);
        QCOMPARE(leftAtFirst, qint64(0));
    }

    void slowSlotsLoseNoReplies()
    {
        // A fleet answers from another thread, faster than the slots handle
        // found devices but far slower than datagrams can be read: the
        // kernel's queue (some 5,000 replies here) must not overflow.
        const int fleet = 16000;
        QThread thread;
        auto* device = new FakeDevice;
        device->burst = 50;
        std::atomic<int> asked {0};
        device->respond = [&asked, fleet](
                              const QByteArray&) { return asked++ > 0 ? QList<QByteArray>() : fleetReplies(fleet); };
        device->moveToThread(&thread);
        connect(&thread, &QThread::finished, device, &QObject::deleteLater);
        thread.start();
        auto stop = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });

        NevVantorController controller;
        std::set<int> serials;
        connect(&controller, &NevVantorController::deviceFound, this, [&serials](std::shared_ptr<NevDevice> dev) {
            serials.insert(dev->serial());
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 100000) { }
        });
        controller.netEnquire(NevDevice());
        QTRY_COMPARE_WITH_TIMEOUT(int(serials.size()), fleet, 15000);
    }

    void garbageBetweenReplies()
    {
        NevVantorController controller;
        FakeDevice device;
        device.respond = [](const QByteArray&) {
            // Noise can fake a frame header; what it swallows is bounded by the
            // largest frame we accept, so decoding resumes after that much.
            return QList<QByteArray> {QByteArray::fromHex("2a57ffff00"), QByteArray(3000, '\x2a'), frame(0x41, "??"),
                QByteArray(), QByteArray(NevVantorProcessor::MaxPayloadLength + 8, '\0'),
                frame(87, reply(5, 9, 9, 0x0A090009))};
        };
        QSignalSpy found(&controller, &NevVantorController::deviceFound);
        controller.netEnquire(NevDevice());
        QTRY_COMPARE(found.count(), 2);
        QCOMPARE(found.at(0).at(0).value<std::shared_ptr<NevDevice>>()->serial(), uint16_t(9));
    }

    void readSocketIgnoresOtherSenders()
    {
        NevVantorController controller;
        QSignalSpy found(&controller, &NevVantorController::deviceFound);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("WARNING! qobject_cast"));
        QMetaObject::invokeMethod(&controller, "readSocket");
        QCOMPARE(found.count(), 0);
    }

    void findDeviceAcceptsOnlyHubsAndHf()
    {
        // findDevice blocks, so the device answers from a thread of its own.
        QThread thread;
        auto* device = new FakeDevice;
        device->respond = [](const QByteArray& r) {
            const uint8_t asked = uint8_t(r[4]);
            return QList<QByteArray> {frame(87, reply(asked, 42, 1, 0x0A090042))};
        };
        device->moveToThread(&thread);
        connect(&thread, &QThread::finished, device, &QObject::deleteLater);
        thread.start();
        auto stop = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        std::unique_ptr<NevDevice> lf(NevVantorController::findDevice(42, 300, DEV_HYDREL_LF));
        QVERIFY(!lf);
        std::unique_ptr<NevDevice> hub(NevVantorController::findDevice(42, 1000, DEV_BASE_CONTROLLER));
        QVERIFY(hub);
        QCOMPARE(hub->devType(), DEV_BASE_CONTROLLER);
        QCOMPARE(hub->commsIfaceAddr().toInt(), 0u);
    }
};

QTEST_GUILESS_MAIN(TestVantorController)
#include "tst_vantorcontroller.moc"
