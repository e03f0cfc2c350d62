// SPDX-License-Identifier: MIT
#include "fakecncpeer.h"

#include "controltestframes.h"

#include "hcidevicelisttag.h"
#include "nevcommandcontroller.h"
#include "nevcontrolmetatypes.h"
#include "nevdiagnostics.h"
#include "nevsettimecmd.h"
#include "nevwavgaintag.h"

#include <QtTest>

#include <iostream>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using ControlTestFrames::enquiryPayload;
using TestFrames::frame;

namespace {

const QString kPeer = QStringLiteral("127.0.0.1");
// The same address as kPeer in numeric form. The two must agree, or the controller would connect
// where the fake peer does not listen.
const PelIpAddr kPeerAddr(0x7F000001);

// A job setup that parses to two settings, which responsesInOneBatchInOrder() sees as "D2".
QByteArray jobSetupPayload()
{
    return QByteArray::fromHex("14000200"
                               "100004000c000000"
                               "12000400"
                               "01000000");
}

// Settings with one device list of the given length, numbered from 0. Only the count matters,
// since it sets the size of the command; 40000 still fits the 16-bit serials.
JobSettingsMap deviceList(int serials)
{
    std::vector<uint16_t> list;
    list.reserve(size_t(serials));
    for (int i = 0; i < serials; ++i)
        list.push_back(uint16_t(i));
    JobSettingsMap map;
    map[TAG_HCI_DEVICE_LIST] = std::make_shared<HciDeviceListTag>(list);
    return map;
}

// A command port that answers only after `lateMs`, as over a slow or lossy
// link: its one-place accept queue is taken by a filler connection, so the
// kernel drops connection requests until a thread of its own makes room
// (the controller's connect blocks the test's thread meanwhile).
class LateCncPort
{
public:
    LateCncPort(uint32_t address, int lateMs)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(NevCommandController::CncPort);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Linux still holds one finished connection with a backlog of 0, and that is the single
        // place the filler takes.
        m_ready = ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listener, 0) == 0;
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        // This connect returns once the handshake is done, without any accept, so the queue is
        // already full when the constructor ends and the test starts its own attempt.
        m_ready = m_ready && ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        m_room = std::thread([this, lateMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
            // The filler, then whoever got in after it.
            for (int i = 0; i < 2; ++i) {
                // The second accept blocks until a client gets in. If none does, the shutdown in
                // the destructor ends it with an error and the thread returns.
                const int c = ::accept(m_listener, nullptr, nullptr);
                if (c < 0)
                    return;
                m_accepted[i] = c;
            }
        });
    }
    // The order matters: the shutdown wakes a blocked accept, the join waits for the thread
    // (through the rest of its sleep if need be), and only then are the descriptors closed.
    // Closing earlier could hand a reused number to the thread, and m_accepted is read without a
    // lock because the thread has ended.
    ~LateCncPort()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_room.join();
        for (int fd : {m_listener, m_filler, m_accepted[0], m_accepted[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool ready() const { return m_ready; }

private:
    // -1 stands for a descriptor never obtained; the destructor passes over it.
    int m_listener = -1;
    int m_filler = -1;
    int m_accepted[2] = {-1, -1};
    bool m_ready = false;
    std::thread m_room;
};

} // namespace

// Tests of the command controller against a fake peer living in the same thread. Both sides
// therefore move only while the event loop runs, which is why most checks follow a wait. init()
// and cleanup() give each test a new pair, so received bytes and counts start from nothing.
class TestNevCommandController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusesToSendWhenNotConnected();
    void responseInPiecesGivesOneSignal();
    void responsesInOneBatchInOrder();
    void setTimeResponseEmitsNothing();
    void closesAfterEachResponseWhenAsked();
    void closeIsAnnouncedOnce();
    void frameBufferLimit_data();
    void frameBufferLimit();
    void blockingConnect();
    void blockingConnectToLatePeer();
    void burstLargerThanTheRing();

private:
    FakeCncPeer* m_peer = nullptr;
    NevCommandController* m_ctl = nullptr;

    // Brings the controller to an open connection. The first openConnection() only begins the
    // attempt and must return false; connectionOpen reports success later, and the spy is set up
    // beforehand so as not to miss it. Asked again on an open connection it must return true. The
    // final wait is for the peer, as the kernel can complete a connection before the peer has
    // accepted it.
    bool connectController()
    {
        m_ctl->setIpAddr(kPeerAddr);
        QSignalSpy open(m_ctl, &NevCommandController::connectionOpen);
        if (m_ctl->openConnection())
            return false; // must not claim a connection it has not got yet
        return open.wait(5000) && m_ctl->isConnected() && m_ctl->openConnection() && m_peer->waitForClient();
    }
};

void TestNevCommandController::initTestCase()
{
    // Keeps the diagnostics out of the test's output; blockingConnect() turns them on for the one
    // text it reads.
    NevDiagnostics::setEnabled(false);
    registerControlMetaTypes();
}

void TestNevCommandController::init()
{
    m_peer = new FakeCncPeer(kPeer);
    QVERIFY(m_peer->isListening());
    m_ctl = new NevCommandController;
}

// The controller goes first, while its peer still exists. The peer must go too, because the next
// init() listens on the same address and port.
void TestNevCommandController::cleanup()
{
    delete m_ctl;
    delete m_peer;
}

void TestNevCommandController::refusesToSendWhenNotConnected()
{
    QSignalSpy errors(m_ctl, &NevCommandController::error);
    NevEnquireCmd enquiry;
    // The refusal is reported during the call itself, so the error is counted without waiting.
    QVERIFY(!m_ctl->sendCommand(enquiry));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(int(errors.at(0).at(0).value<NevControlError>()), 0);

    // Connected, but to another address than the one now configured.
    QVERIFY(connectController());
    // The socket is still open to the first address. Being connected means connected to the
    // configured address, so the command must be refused and not reach the old peer.
    m_ctl->setIpAddr(PelIpAddr(0x7F000002));
    QVERIFY(!m_ctl->isConnected());
    QVERIFY(!m_ctl->sendCommand(enquiry));
    QCOMPARE(errors.count(), 2);
    QTest::qWait(50);
    QCOMPARE(m_peer->received, QByteArray());
}

void TestNevCommandController::responseInPiecesGivesOneSignal()
{
    QVERIFY(connectController());
    NevEnquireCmd enquiry;
    QVERIFY(m_ctl->sendCommand(enquiry));
    // An enquiry carries no payload, so the six bytes of framing are the whole command.
    QVERIFY(m_peer->waitForBytes(6));
    QCOMPARE(m_peer->received.toHex(), QByteArray("2a45000019cd"));

    QSignalSpy enq(m_ctl, &NevCommandController::enquireResponse);
    const QByteArray f = frame(0x45, enquiryPayload(5));
    // The first piece, three bytes, is shorter than even an empty frame, and the second ends
    // inside the payload. The controller has to keep what it has and finish the frame with the
    // third.
    m_peer->send({f.left(3), f.mid(3, 30), f.mid(33)});
    // wait() sees only signals that come after it is called, and send() runs the event loop
    // between pieces; the count covers a response that was already recorded.
    QVERIFY(enq.wait(5000) || enq.count() == 1);
    QTest::qWait(50);
    QCOMPARE(enq.count(), 1);
    auto resp = enq.at(0).at(0).value<std::shared_ptr<const NevEnquireCmd>>();
    QCOMPARE(resp->serial(), uint16_t(0x1234));
    QCOMPARE(resp->modelString(), std::string("HF-Model X"));
}

void TestNevCommandController::responsesInOneBatchInOrder()
{
    QVERIFY(connectController());
    QStringList order;
    connect(m_ctl, &NevCommandController::enquireResponse, this, [&](auto) { order << "E"; });
    connect(m_ctl, &NevCommandController::jobSetupResponse, this,
        [&](std::shared_ptr<const NevJobSetupCmd> r) { order << QString("D%1").arg(r->jobSetup().size()); });
    // Joined into one piece, so a single read may hold several frames and the controller must go
    // on parsing after the first. The last one has a payload without usable settings; it is still
    // announced, with an empty map, hence "D0".
    m_peer->send(
        {frame(0x44, jobSetupPayload()) + frame(0x45, enquiryPayload(0)) + frame(0x44, QByteArray::fromHex("ffff"))});
    QVERIFY(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    QCOMPARE(order, (QStringList {"D2", "E", "D0"}));
}

void TestNevCommandController::setTimeResponseEmitsNothing()
{
    QVERIFY(connectController());
    NevSetTimeCmd setTime(1700000000);
    QVERIFY(m_ctl->sendCommand(setTime));
    QVERIFY(m_peer->waitForBytes(10));
    // 1700000000 is 0x6553F100 and travels lowest byte first, as 00 f1 53 65. With the six bytes
    // of framing that makes the ten waited for.
    QCOMPARE(m_peer->received.toHex(), frame(0x41, QByteArray::fromHex("00f15365")).toHex());

    QSignalSpy enq(m_ctl, &NevCommandController::enquireResponse);
    QSignalSpy job(m_ctl, &NevCommandController::jobSetupResponse);
    int setTimeSeen = 0;
    // responseReceived hands over the raw message first, set time included.
    connect(m_ctl, &NevCommandController::responseReceived, this, [&](NevControlMessage* m) {
        // The time is copied out within the slot, so the message pointer is not used after the
        // signal returns.
        if (auto* t = dynamic_cast<NevSetTimeCmd*>(m->payload()))
            setTimeSeen = t->time();
    });
    // The enquiry response acts as a marker: responses are handled in order, so once it has
    // arrived the set-time response has been dealt with, and a signal wrongly sent for it would
    // have been counted.
    m_peer->send({frame(0x41, QByteArray::fromHex("00f15365")), frame(0x45, enquiryPayload(0))});
    QVERIFY(enq.wait(5000));
    QCOMPARE(setTimeSeen, 1700000000);
    QCOMPARE(job.count(), 0);
    QCOMPARE(enq.count(), 1);
}

void TestNevCommandController::closesAfterEachResponseWhenAsked()
{
    m_ctl->setKeepConnection(false);
    QVERIFY(!m_ctl->keepConnection());
    QVERIFY(connectController());
    QStringList events;
    connect(m_ctl, &NevCommandController::enquireResponse, this, [&](auto) { events << "response"; });
    connect(m_ctl, &NevCommandController::connectionClosed, this, [&] { events << "closed"; });
    m_peer->send({frame(0x45, enquiryPayload(1))});
    QVERIFY(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
    // The response must be delivered before the close is announced, so that a receiver still gets
    // its data. Comparing the whole list also catches an extra event.
    QCOMPARE(events, (QStringList {"response", "closed"}));
    QVERIFY(!m_ctl->isConnected());
    QVERIFY(m_peer->clientGone());

    // It opens again on request and closes again after the next response.
    events.clear();
    QVERIFY(connectController());
    m_peer->send({frame(0x45, enquiryPayload(0))});
    QVERIFY(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
    QCOMPARE(events, (QStringList {"response", "closed"}));
}

void TestNevCommandController::closeIsAnnouncedOnce()
{
    QSignalSpy closed(m_ctl, &NevCommandController::connectionClosed);
    QVERIFY(connectController());
    m_ctl->closeConnection();
    // Time for the socket's own disconnect to be handled. It must not add a second signal to the
    // one from closeConnection().
    QTest::qWait(50);
    QCOMPARE(closed.count(), 1);
    QVERIFY(m_peer->clientGone());

    // Closing when nothing is open is announced as well: once per call, which brings the count to
    // two.
    m_ctl->closeConnection();
    QCOMPARE(closed.count(), 2);

    // The peer going away is announced too.
    QVERIFY(connectController());
    // Deleting the peer closes its sockets. A new one takes its place at once so that cleanup()
    // has a valid object to delete, and no events run before the wait, so the signal cannot slip
    // by.
    delete m_peer;
    m_peer = new FakeCncPeer(kPeer);
    QVERIFY(closed.wait(5000));
    QCOMPARE(closed.count(), 3);
}

void TestNevCommandController::frameBufferLimit_data()
{
    QTest::addColumn<int>("serials");
    QTest::addColumn<bool>("sent");
    // 6 bytes of frame, 4 of setup header, 6 of tag header and count:
    // 504 serials make exactly 1024 bytes, 505 (with the pad) 1030.
    QTest::newRow("fills the frame exactly") << 504 << true;
    QTest::newRow("one serial too many") << 505 << false;
    QTest::newRow("far too many") << 40000 << false;
}

void TestNevCommandController::frameBufferLimit()
{
    QFETCH(int, serials);
    QFETCH(bool, sent);
    QVERIFY(connectController());
    QSignalSpy errors(m_ctl, &NevCommandController::error);
    NevJobSetupCmd setup(deviceList(serials), JOB_SETUP_TAG_BASED);
    QCOMPARE(m_ctl->sendCommand(setup), sent);
    if (sent) {
        // After the full 1024 bytes a short pause shows that nothing follows them.
        QVERIFY(m_peer->waitForBytes(1024));
        QTest::qWait(50);
        QCOMPARE(m_peer->received.size(), 1024);
        QCOMPARE(errors.count(), 0);
    } else {
        // A command that is too large is refused whole: one error, not a byte sent, and the
        // connection stays usable.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<NevControlError>(), CTRL_ERR_COMMAND_TOO_LARGE);
        QTest::qWait(100);
        QCOMPARE(m_peer->received.size(), 0);
        QVERIFY(m_ctl->isConnected());
    }
}

void TestNevCommandController::blockingConnect()
{
    m_ctl->setIpAddr(kPeerAddr);
    // Returns when the connection stands or has failed, with no event loop needed, so the state
    // can be checked at once. The second call finds it open and must not make another; the peer's
    // count of 1 proves that.
    QVERIFY(m_ctl->connectToCncPort());
    QVERIFY(m_ctl->isConnected());
    QVERIFY(m_ctl->connectToCncPort());
    // The peer accepts in this thread's event loop, which the blocking calls did not run, so its
    // count is read only after this wait.
    QVERIFY(m_peer->waitForClient());
    QCOMPARE(m_peer->accepted, 1);

    // Nothing listens there: refused, with the reason on standard output.
    m_ctl->setIpAddr(PelIpAddr(0x7F000003));
    std::ostringstream text;
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(text);
    PelDiagnostics::setEnabled(true);
    // The result is kept and checked later. A failing check leaves the function, and doing so
    // before the old stream is back would leave the diagnostics writing to a destroyed local.
    const bool ok = m_ctl->connectToCncPort();
    PelDiagnostics::setEnabled(false);
    PelDiagnostics::setStream(old);
    QVERIFY(!ok);
    QVERIFY(!m_ctl->isConnected());
    QVERIFY2(QString::fromStdString(text.str()).startsWith("Socket Error: "), text.str().c_str());
}

// The first connection request goes unanswered; with the default time-out
// the retry a second later must still get through.
void TestNevCommandController::blockingConnectToLatePeer()
{
    const uint32_t address = 0x7F000004;
    // The queue has room after 600 ms: too late for the first request, in time for the retry at
    // about one second. The address differs from the fixture's peer, so both can hold the same
    // port.
    LateCncPort late(address, 600);
    QVERIFY(late.ready());
    NevCommandController ctl;
    ctl.setIpAddr(PelIpAddr(address));
    QVERIFY2(ctl.connectToCncPort(), qPrintable(ctl.socketErrorString()));
    QVERIFY(ctl.isConnected());
}

void TestNevCommandController::burstLargerThanTheRing()
{
    // More than the 64 KiB ring in one go, and then silence: every response
    // must come out without waiting for more bytes from the device.
    QVERIFY(connectController());
    int count = 0;
    connect(m_ctl, &NevCommandController::jobSetupResponse, this, [&](auto) { ++count; });
    const QByteArray one = frame(0x44, jobSetupPayload());
    QByteArray burst;
    // Whole frames only: a 20-byte payload and 6 bytes of framing make 26, so 7692 frames or
    // 199992 bytes, about three times the ring. No partial frame is left over to excuse a missing
    // response.
    const int frames = 200000 / one.size();
    for (int i = 0; i < frames; ++i)
        burst += one;
    m_peer->send({burst});
    QVERIFY2(QTest::qWaitFor([&] { return count == frames; }, 10000),
        qPrintable(QString("%1 of %2").arg(count).arg(frames)));
}

QTEST_MAIN(TestNevCommandController)
#include "tst_nevcommandcontroller.moc"
