// SPDX-License-Identifier: MIT
// The simulator's discovery service on the private LAN, seen from the
// finder side with raw sockets and the library's frame classes.

#include "recsimrunner.h"

#include "crc16.h"
#include "nevchangenetworkcmd.h"
#include "nevnetworkenqirecmd.h"
#include "nevresetdevicecmd.h"
#include "nevvantorcommand.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

// Plays the finder against a simulated fleet: commands go out as UDP datagrams to this port, and
// the tests check who answers, from which address and with what content. A test fills in a command
// and gives it to an Asker, which enters its own port for the replies and collects them as Reply
// frames; decode() turns a payload back into a command object. Ping and the address list of the
// simulator's namespace show whether a recorder's address really exists. The runner in m_sim is
// replaced before each test, so settings changed in one do not reach the next.
const quint16 DiscoveryPort = 62726;

// One datagram as it came. Byte 1 is the command code, bytes 2 and 3 are the payload length, low
// byte first, and the payload starts at byte 4, with the checksum behind it. A frame must hold at
// least these four bytes before code() or payload() is called.
struct Reply
{
    QHostAddress from;
    QByteArray frame;
    uint8_t code() const { return static_cast<uint8_t>(frame.at(1)); }
    QByteArray payload() const
    {
        // The casts keep bytes from 0x80 up from turning negative where char is signed. The bytes
        // 1a 00 give 26, and cutting by that length leaves the checksum out.
        return frame.mid(4, static_cast<uint8_t>(frame.at(2)) | (static_cast<uint8_t>(frame.at(3)) << 8));
    }
};

// Borrows the text parser of the reset command, which reads the address behind a "MAC=" key.
PelMacAddr mac(const char* text)
{
    return NevResetDeviceCmd::parseMacText((QByteArray("MAC=") + text).constData());
}

uint32_t ip(const QString& text)
{
    return QHostAddress(text).toIPv4Address();
}

QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

// Sends one echo request and waits up to a second for the answer, so a check that an address is
// gone can cost that second. Anything but exit code 0 counts as no answer.
bool pings(const QString& address)
{
    return QProcess::execute(QStringLiteral("ping"), {"-c", "1", "-W", "1", "-q", address}) == 0;
}

// The finder side of one exchange: a socket on an ephemeral port that
// names itself as response port.
class Asker
{
public:
    Asker()
    {
        // Port 0 lets the system pick a free one, so each Asker in a test has its own port and
        // does not hear replies meant for another. Binding comes first because send() reads the
        // port from the socket.
        m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
        // Asks for 4 MiB. A thousand recorders answer a single enquiry in a burst, and datagrams
        // that find the buffer full are lost.
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
    }

    quint16 port() const { return m_socket.localPort(); }

    void send(NevVantorCommandPayload& payload, const QHostAddress& to = QHostAddress::Broadcast)
    {
        // Must come before serialize(), or the frame would go out without this port. It changes
        // the caller's payload, which may still be sent again through another Asker, as that one
        // enters its own port.
        payload.setResponsePort(port());
        NevVantorCommand command(&payload);
        uint8_t buffer[1024];
        size_t size = 0;
        command.serialize(&size, buffer);
        m_socket.writeDatagram(reinterpret_cast<const char*>(buffer), static_cast<qint64>(size), to, DiscoveryPort);
    }

    // Replies until `expected` have come (then a short grace for extras)
    // or waitMs passed.
    QList<Reply> collect(int expected, int waitMs = 1500)
    {
        QList<Reply> replies;
        QElapsedTimer clock;
        clock.start();
        // Not a length but a point on the clock, -1 until enough replies are in. If the sixth of
        // six arrives at 40 ms, collecting goes on until 240 ms, so a seventh at 100 ms still
        // lands in the list and spoils the count.
        int grace = -1;
        while (clock.elapsed() < waitMs && (grace < 0 || clock.elapsed() < grace)) {
            // The short wait brings the loop back to its time limits even when nothing arrives.
            if (!m_socket.hasPendingDatagrams())
                m_socket.waitForReadyRead(20);
            // One wake-up can stand for many datagrams, so the socket is emptied before the count
            // is looked at.
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_socket.receiveDatagram();
                replies.append({d.senderAddress(), d.data()});
            }
            if (grace < 0 && replies.size() >= expected)
                grace = static_cast<int>(clock.elapsed()) + 200;
        }
        return replies;
    }

private:
    QUdpSocket m_socket;
};

// Parses the payload as the command type the caller names. The reply's code is not looked at, so
// the caller must know which type fits. The result belongs to the caller.
template <typename T>
std::unique_ptr<T> decode(const Reply& reply)
{
    // Held in a local so that the pointer and the length describe the same bytes for as long as
    // create() reads them.
    const QByteArray payload = reply.payload();
    return std::unique_ptr<T>(
        T::create(reinterpret_cast<const uint8_t*>(payload.constData()), static_cast<size_t>(payload.size())));
}

// Serial and type together, as "1001/5": the fleet has two recorders with serial 1001, which
// differ in type.
QString idOf(const Reply& reply)
{
    const auto r = decode<NevNetworkEnqireCmd>(reply);
    return QStringLiteral("%1/%2").arg(r->serialNo()).arg(r->deviceType());
}

// Replies come in no fixed order, so they are sorted as text and expected lists must be written in
// that order. Duplicates stay in, so a recorder that answers twice fails the comparison.
QStringList sortedIds(const QList<Reply>& replies)
{
    QStringList ids;
    for (const Reply& r : replies)
        ids << idOf(r);
    ids.sort();
    return ids;
}

// A field left at zero matches any recorder, and the fields that are set must all match. Type 7
// alone finds 1001/7 and 1002/7; with serial 1001 added only 1001/7 is left.
NevNetworkEnqireCmd enquiry(uint8_t type = 0, uint16_t serial = 0, const PelMacAddr& address = PelMacAddr())
{
    PelNetHostInfo info;
    info.setMacAddress(address);
    return NevNetworkEnqireCmd(type, serial, info);
}

} // namespace

// Qt Test calls init() and cleanup() around each row of a data-driven test too, so every row of
// changeSettings() starts from the same fleet.
class tst_RecSimDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enquiryNamesRecorders_data();
    void enquiryNamesRecorders();
    void repliesCarrySettingsFromOwnAddress();
    void replyLayoutOnTheWire();
    void unicastReachesOneRecorder();
    void changeSettings_data();
    void changeSettings();
    void resetSilencesRecorder();
    void offAndOnByCommand();
    void addressesComeAndGoWithSimulator();
    void thousandRecordersAnswerOneEnquiry();

private:
    std::unique_ptr<RecSimRunner> m_sim;
};

void tst_RecSimDiscovery::init()
{
    VANTOR_REQUIRE_LAN();
    m_sim.reset(new RecSimRunner);
    m_sim->addRecorder({{"serial", 1001}, {"type", 5}, {"mac", "00:1a:2b:3c:4d:01"}, {"ip", fleetIp(0)},
        {"mask", "255.255.0.0"}, {"gateway", "10.77.0.1"}, {"dns", "10.77.0.2"}, {"mode", "static"}});
    // Has an address now and another, dhcpIp, that it moves to when a change command tells it to
    // use DHCP.
    m_sim->addRecorder({{"serial", 1002}, {"type", 7}, {"mac", "00:1a:2b:3c:4d:02"}, {"ip", fleetIp(1)},
        {"mask", "255.255.0.0"}, {"mode", "dhcp"}, {"dhcpIp", fleetIp(50)}});
    // Refuses every change with code 3, which changeSettings() expects back in the reply.
    m_sim->addRecorder({{"serial", 1003}, {"type", 8}, {"mac", "00:1a:2b:3c:4d:03"}, {"ip", fleetIp(2)},
        {"mask", "255.255.0.0"}, {"changeError", 3}});
    // Sits in a network of its own, so it shows that a broadcast also reaches a recorder whose
    // address does not fit the others.
    m_sim->addRecorder({{"serial", 1004}, {"type", 5}, {"mac", "00:1a:2b:3c:4d:04"}, {"ip", "192.168.1.10"},
        {"mask", "255.255.255.0"}, {"gateway", "192.168.1.1"}});
    // Has no address at all, so its replies have to come from that of the namespace.
    m_sim->addRecorder({{"serial", 1005}, {"type", 2}, {"mac", "00:1a:2b:3c:4d:05"}, {"ip", "0.0.0.0"},
        {"mask", "0.0.0.0"}, {"mode", "dhcp"}});
    // Same serial as the first recorder but another type and MAC, so a lookup by serial alone
    // finds two. Its mask and mode are left out to exercise the defaults.
    m_sim->addRecorder({{"serial", 1001}, {"type", 7}, {"mac", "00:1a:2b:3c:4d:06"}, {"ip", fleetIp(3)}});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
}

void tst_RecSimDiscovery::cleanup()
{
    m_sim.reset();
}

void tst_RecSimDiscovery::enquiryNamesRecorders_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("macText");
    QTest::addColumn<QStringList>("expected");

    const QString zero = "00:00:00:00:00:00";
    QTest::newRow("everybody") << 0 << 0 << zero
                               << QStringList {"1001/5", "1001/7", "1002/7", "1003/8", "1004/5", "1005/2"};
    QTest::newRow("by serial") << 0 << 1001 << zero << QStringList {"1001/5", "1001/7"};
    QTest::newRow("by type") << 7 << 0 << zero << QStringList {"1001/7", "1002/7"};
    QTest::newRow("by serial and type") << 7 << 1001 << zero << QStringList {"1001/7"};
    QTest::newRow("by MAC") << 0 << 0 << "00:1a:2b:3c:4d:03" << QStringList {"1003/8"};
    // The MAC belongs to 1003, but the serial asked for is 1002: one match is not enough, and
    // nobody answers.
    QTest::newRow("MAC of another serial") << 0 << 1002 << "00:1a:2b:3c:4d:03" << QStringList {};
    QTest::newRow("unknown serial") << 0 << 4242 << zero << QStringList {};
}

void tst_RecSimDiscovery::enquiryNamesRecorders()
{
    QFETCH(int, type);
    QFETCH(int, serial);
    QFETCH(QString, macText);
    QFETCH(QStringList, expected);

    Asker asker;
    NevNetworkEnqireCmd request =
        enquiry(static_cast<uint8_t>(type), static_cast<uint16_t>(serial), mac(macText.toLatin1().constData()));
    asker.send(request);
    const QList<Reply> replies = asker.collect(expected.size(), expected.isEmpty() ? 600 : 1500);
    QCOMPARE(sortedIds(replies), expected);
}

void tst_RecSimDiscovery::repliesCarrySettingsFromOwnAddress()
{
    Asker asker;
    NevNetworkEnqireCmd request = enquiry();
    asker.send(request);
    const QList<Reply> replies = asker.collect(6);
    QCOMPARE(replies.size(), 6);

    for (const Reply& reply : replies) {
        QCOMPARE(reply.code(), uint8_t(87));
        const auto r = decode<NevNetworkEnqireCmd>(reply);
        QJsonObject expected;
        for (const QJsonValue& v : m_sim->recorders()) {
            const QJsonObject o = v.toObject();
            // Both fields are needed to find the right configuration, because serial 1001 occurs
            // twice.
            if (o["serial"].toInt() == r->serialNo() && o["type"].toInt() == r->deviceType())
                expected = o;
        }
        QVERIFY2(!expected.isEmpty(), qPrintable(idOf(reply)));
        const PelNetHostInfo& info = r->netInfo();
        QCOMPARE(QString::fromStdString(info.macAddress().toString()), expected["mac"].toString());
        QCOMPARE(info.ipAddress().toInt(), ip(expected["ip"].toString()));
        // The fallbacks here and below are what a recorder reports for keys its configuration
        // leaves out: 1001/7 has no mask and must report 255.0.0.0.
        QCOMPARE(info.subnetMask().toInt(), ip(expected["mask"].toString("255.0.0.0")));
        QCOMPARE(info.gateway().toInt(), ip(expected["gateway"].toString("0.0.0.0")));
        QCOMPARE(info.dns().toInt(), ip(expected["dns"].toString("0.0.0.0")));
        // On the wire 1 stands for DHCP and 2 for a static address.
        QCOMPARE(int(info.addressMode()), expected["mode"].toString("static") == "dhcp" ? 1 : 2);
        // Sent from the recorder's own address; one without an address
        // answers from its namespace's.
        const QString from = expected["ip"].toString() == "0.0.0.0" ? qEnvironmentVariable("VANTOR_SIM_ADDR")
                                                                    : expected["ip"].toString();
        QCOMPARE(QHostAddress(reply.from.toIPv4Address()).toString(), from);
    }
}

void tst_RecSimDiscovery::replyLayoutOnTheWire()
{
    Asker asker;
    // Type and serial together pick a single recorder, so there is exactly one frame to compare.
    NevNetworkEnqireCmd request = enquiry(5, 1004);
    asker.send(request);
    const QList<Reply> replies = asker.collect(1);
    QCOMPARE(replies.size(), 1);

    // Serial 1004, MAC 00:1a:2b:3c:4d:04 in stored order, static,
    // 192.168.1.10 / 255.255.255.0 / 192.168.1.1 / 0.0.0.0, each address
    // last dotted octet first.
    QByteArray expected = QByteArray::fromHex("2a571a00"
                                              "05ec03"
                                              "044d3c2b1a00"
                                              "02"
                                              "0a01a8c0"
                                              "00ffffff"
                                              "0101a8c0"
                                              "00000000");
    // The checksum covers the header as well as the payload and follows low byte first. The length
    // 1a is 26: one byte of type, two of serial, six of MAC, one of mode and four addresses of
    // four bytes. The serial ec 03 reads as 0x03ec, which is 1004.
    const uint16_t crc =
        calculateCrc(reinterpret_cast<const uint8_t*>(expected.constData()), static_cast<uint16_t>(expected.size()));
    expected.append(char(crc & 0xFF)).append(char(crc >> 8));
    QCOMPARE(replies.first().frame.toHex(), expected.toHex());
}

void tst_RecSimDiscovery::unicastReachesOneRecorder()
{
    Asker asker;
    NevNetworkEnqireCmd request = enquiry();
    // The enquiry itself asks for everybody; only the destination narrows it to 1003, which lives
    // at this address.
    asker.send(request, QHostAddress(fleetIp(2)));
    const QList<Reply> replies = asker.collect(1);
    QCOMPARE(sortedIds(replies), QStringList {"1003/8"});
}

void tst_RecSimDiscovery::changeSettings_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("macText");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("newIp");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("resultIp");
    QTest::addColumn<int>("resultMode");

    QTest::newRow("static accepted") << 1001 << 5 << "00:1a:2b:3c:4d:01" << 2 << fleetIp(60) << true << 0 << fleetIp(60)
                                     << 2;
    QTest::newRow("dhcp takes its lease")
        << 1002 << 7 << "00:1a:2b:3c:4d:02" << 1 << "0.0.0.0" << true << 0 << fleetIp(50) << 1;
    // A refused change is still answered, and the reply carries the settings that stay in force:
    // the old address, not the requested one.
    QTest::newRow("rejected with the configured code")
        << 1003 << 8 << "00:1a:2b:3c:4d:03" << 2 << fleetIp(61) << true << 3 << fleetIp(2) << 2;
    // Mode 7 is neither DHCP nor static, so even a recorder that accepts changes answers with
    // error 6 and keeps its address.
    QTest::newRow("unknown mode rejected")
        << 1001 << 5 << "00:1a:2b:3c:4d:01" << 7 << fleetIp(62) << true << 6 << fleetIp(0) << 2;
    QTest::newRow("no address gets one") << 1005 << 2 << "00:1a:2b:3c:4d:05" << 2 << fleetIp(63) << true << 0
                                         << fleetIp(63) << 2;
    // In the two rows without an answer the last three columns are fillers, as the test returns
    // before it uses them.
    QTest::newRow("unknown MAC ignored") << 1001 << 5 << "00:1a:2b:3c:4d:99" << 2 << fleetIp(64) << false << 0
                                         << QString() << 0;
    // The MAC is that of a 1001, so the command fits no recorder completely. It gets silence, not
    // an error reply.
    QTest::newRow("MAC with another serial ignored")
        << 1002 << 5 << "00:1a:2b:3c:4d:01" << 2 << fleetIp(65) << false << 0 << QString() << 0;
}

void tst_RecSimDiscovery::changeSettings()
{
    QFETCH(int, serial);
    QFETCH(int, type);
    QFETCH(QString, macText);
    QFETCH(int, mode);
    QFETCH(QString, newIp);
    QFETCH(bool, answered);
    QFETCH(int, error);
    QFETCH(QString, resultIp);
    QFETCH(int, resultMode);

    const PelMacAddr address = mac(macText.toLatin1().constData());
    // Has to be read before the change is sent. The MAC is the key because it is unique in the
    // fleet while the serial is not. It stays empty for an unknown MAC, where the test ends before
    // it is used.
    QString oldIp;
    for (const QJsonValue& v : m_sim->recorders()) {
        if (v.toObject()["mac"].toString() == macText)
            oldIp = v.toObject()["ip"].toString();
    }

    NevChangeNetworkCmd change;
    change.setSerialNo(static_cast<uint16_t>(serial));
    change.setDeviceType(static_cast<uint8_t>(type));
    change.setNetInfo(PelNetHostInfo(
        ip(newIp), ip("255.255.0.0"), ip("10.77.0.1"), ip("10.77.0.3"), address.octets(), static_cast<uint8_t>(mode)));
    Asker asker;
    asker.send(change);
    const QList<Reply> replies = asker.collect(answered ? 1 : 0, answered ? 1500 : 600);
    QCOMPARE(replies.size(), answered ? 1 : 0);
    if (!answered)
        return;

    QCOMPARE(replies.first().code(), uint8_t(88));
    const auto reply = decode<NevChangeNetworkCmd>(replies.first());
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(int(reply->serialNo()), serial);
    QVERIFY(reply->netInfo().macAddress() == address);
    QCOMPARE(QHostAddress(reply->netInfo().ipAddress().toInt()).toString(), resultIp);
    QCOMPARE(int(reply->netInfo().addressMode()), resultMode);

    // The recorder now lives where the reply says: it answers there, and
    // only there.
    Asker again;
    // Asks by MAC alone, as that is what stays the same when the address changes.
    NevNetworkEnqireCmd request = enquiry(0, 0, address);
    again.send(request);
    const QList<Reply> found = again.collect(1);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QHostAddress(found.first().from.toIPv4Address()).toString(),
        resultIp == "0.0.0.0" ? qEnvironmentVariable("VANTOR_SIM_ADDR") : resultIp);
    QVERIFY(pings(resultIp));
    // A recorder that moved must have given up its old address. Nothing is checked when the change
    // was refused and it stayed, or when it had no address before.
    if (resultIp != oldIp && oldIp != "0.0.0.0")
        QVERIFY(!pings(oldIp));
    // A refused address must not have come up even so.
    if (error != 0)
        QVERIFY(!pings(newIp));
}

void tst_RecSimDiscovery::resetSilencesRecorder()
{
    // The setting is made by serial, but the reset below goes by MAC. So 1001/7, with the same
    // serial, has to keep answering while 1001/5 is silent.
    QVERIFY2(m_sim->command("set 1001 resetSilenceMs 3000"), qPrintable(m_sim->errorString()));
    QElapsedTimer sinceReset;
    Asker asker;
    NevResetDeviceCmd reset(mac("00:1a:2b:3c:4d:01"));
    // Started before the command leaves, so the time measured cannot be shorter than the silence
    // itself.
    sinceReset.start();
    asker.send(reset);
    const QList<Reply> replies = asker.collect(1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().code(), uint8_t(89));
    // The reply repeats the command's text, with the port this Asker put into it.
    QCOMPARE(replies.first().payload(), QByteArray("MAC=00:1a:2b:3c:4d:01;PORT=") + QByteArray::number(asker.port()));
    QVERIFY(decode<NevResetDeviceCmd>(replies.first())->macAddress() == mac("00:1a:2b:3c:4d:01"));

    // Silent while it restarts; the others go on answering.
    Asker during;
    NevNetworkEnqireCmd request = enquiry();
    during.send(request);
    // At most 800 ms here and about a second for the ping below, which leaves room within the
    // silence of 3000 ms.
    QCOMPARE(sortedIds(during.collect(5, 800)), (QStringList {"1001/7", "1002/7", "1003/8", "1004/5", "1005/2"}));
    QVERIFY(!pings(fleetIp(0)));
    QVERIFY(sinceReset.elapsed() < 2800); // the checks above ran inside the silence

    // Back after its silence, at its old address.
    bool back = false;
    // Each try uses a new socket, so a late answer to an earlier enquiry is not counted for it.
    // The limit of 8 seconds ends the loop if the recorder stays away.
    while (!back && sinceReset.elapsed() < 8000) {
        Asker again;
        NevNetworkEnqireCmd one = enquiry(5, 1001);
        again.send(one);
        back = again.collect(1, 300).size() == 1;
    }
    QVERIFY(back);
    // The lower limit shows that the recorder did not come back early; it is 100 ms under the
    // configured 3000 to allow for timer tolerance.
    QVERIFY2(sinceReset.elapsed() >= 2900, qPrintable(QString::number(sinceReset.elapsed())));
    QVERIFY(pings(fleetIp(0)));
}

void tst_RecSimDiscovery::offAndOnByCommand()
{
    QVERIFY2(m_sim->command("off 1002 1003"), qPrintable(m_sim->errorString()));
    Asker asker;
    NevNetworkEnqireCmd request = enquiry();
    asker.send(request);
    QCOMPARE(sortedIds(asker.collect(4, 800)), (QStringList {"1001/5", "1001/7", "1004/5", "1005/2"}));
    QVERIFY(!pings(fleetIp(1)));

    QVERIFY2(m_sim->command("on 1002 1003"), qPrintable(m_sim->errorString()));
    Asker again;
    // The same request goes out again; send() replaces the response port in it with that of the
    // new Asker.
    again.send(request);
    QCOMPARE(again.collect(6).size(), 6);
    QVERIFY(pings(fleetIp(1)));

    // A serial nobody has makes the command fail, and the error names it.
    QVERIFY(!m_sim->command("off 4242"));
    QVERIFY(m_sim->errorString().contains("no recorder 4242"));
}

void tst_RecSimDiscovery::addressesComeAndGoWithSimulator()
{
    const QStringList command {"ip", "-4", "-o", "addr", "show", "dev", RecSimRunner::simInterface()};
    const QString during = RecSimRunner::runInSimNamespace(command);
    // Recorder addresses are set as /32, which tells them from the namespace's own /16. The space
    // in front keeps an address from matching the tail of a longer one.
    for (const QString& address : {fleetIp(0), fleetIp(1), fleetIp(2), fleetIp(3), QString("192.168.1.10")})
        QVERIFY2(during.contains(" " + address + "/32 "), qPrintable(during));
    for (const QString& address : {fleetIp(0), fleetIp(3), QString("192.168.1.10")})
        QVERIFY2(pings(address), qPrintable(address));
    // No recorder has this address. An answer would mean that the pings above prove nothing about
    // single recorders.
    QVERIFY(!pings(fleetIp(40)));

    m_sim->stop();
    const QString after = RecSimRunner::runInSimNamespace(command);
    // Stopping must take away every recorder address but leave the namespace's own in place.
    QVERIFY2(!after.contains("/32 "), qPrintable(after));
    QVERIFY2(after.contains(qEnvironmentVariable("VANTOR_SIM_ADDR") + "/16"), qPrintable(after));
}

void tst_RecSimDiscovery::thousandRecordersAnswerOneEnquiry()
{
    // Takes the place of the small fleet from init(). The old runner is destroyed in this step,
    // before the new one is started.
    m_sim.reset(new RecSimRunner);
    m_sim->setExtraArguments({"--generate", "1000", "--base-ip", fleetIp(1000), "--first-serial", "20000"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));

    Asker asker;
    NevNetworkEnqireCmd request = enquiry();
    asker.send(request);
    const QList<Reply> replies = asker.collect(1000, 5000);
    QCOMPARE(replies.size(), 1000);
    // The count alone would not do: one recorder answering twice while another is lost also makes
    // 1000 replies. A thousand different serials rule that out.
    QSet<uint16_t> serials;
    for (const Reply& reply : replies) {
        const auto r = decode<NevNetworkEnqireCmd>(reply);
        serials.insert(r->serialNo());
        // Each recorder must send from the very address it reports, even in a fleet of this size.
        QCOMPARE(reply.from.toIPv4Address(), r->netInfo().ipAddress().toInt());
    }
    QCOMPARE(serials.size(), 1000);
}

QTEST_GUILESS_MAIN(tst_RecSimDiscovery)
#include "tst_recsimdiscovery.moc"
