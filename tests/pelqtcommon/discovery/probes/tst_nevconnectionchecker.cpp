// SPDX-License-Identifier: MIT
// Every outcome of a port check, against listeners on this test's own
// loopback: one that accepts, a closed port, and one whose accept queue is
// full so that new connection attempts go unanswered until it makes room.

#include "nevconnectionchecker.h"
#include "silentlistener.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Runs the connection checker against real sockets on the loopback address and records each status
// it signals. An address of zero is reported inside the call, an open port gives a single success,
// and a refused port is reported at once and again when the time limit ends. A silent port is
// reported unreachable at the limit, yet its attempt goes on and may still succeed. Tests
// therefore check the number and order of reports, and wait past the limit where no further one
// may come.
const uint32_t kLoopback = 0x7F000001u;

// The earliest a time-out of the given length may be reported: the
// checker's timer is a coarse one, which Qt lets fire up to 5 % early.
qint64 earliestTimeout(int ms)
{
    // Integer arithmetic: 400 ms gives 380 and 500 ms gives 475.
    return ms - ms / 20;
}

// The first MAC octet is what tells devices apart in these tests; serial, type and mask are the
// same for each.
NevDevice deviceAt(uint32_t address, uint8_t macByte = 1)
{
    const uint8_t octets[6] = {macByte, 2, 3, 4, 5, 6};
    const PelNetHostInfo info(
        PelIpAddr(address), PelIpAddr(0xFFFFFF00u), PelIpAddr(0u), PelIpAddr(0u), PelMacAddr(octets), ADDR_MODE_STATIC);
    return NevDevice(1234, DEV_HYDREL_HF, info);
}

// Listening on port 0 lets the system choose a free port; once the server is closed, a connection
// to that number is refused.
NevPort closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress(kLoopback), 0);
    const auto port = NevPort(s.serverPort());
    s.close();
    return port;
}

QList<NevNetworkStatus> statuses(const QSignalSpy& spy)
{
    QList<NevNetworkStatus> out;
    // The signal's arguments are device, port and status, so the status is at position 2.
    for (const QList<QVariant>& args : spy)
        out << args.at(2).value<NevNetworkStatus>();
    return out;
}

} // namespace

class TestNevConnectionChecker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noAddressIsReportedAtOnce();
    void listeningPortIsOkOnce();
    void refusedPortIsReportedTwice();
    void silentHostTimesOutThenTurnsOkWhenAccepted();
    void timeoutAppliesToLaterChecksOnly();
    void reportCarriesACopyOfTheRecord();
    void manyChecksAtOnce();
};

void TestNevConnectionChecker::initTestCase()
{
    // The spies store the signal's arguments as variants, which needs these types registered
    // before the first spy is created.
    registerPelMetaTypes();
}

void TestNevConnectionChecker::noAddressIsReportedAtOnce()
{
    NevConnectionChecker checker;
    QSignalSpy spy(&checker, &NevConnectionChecker::portStatus);
    checker.checkPort(deviceAt(0), PORT_FTP);
    // Checked without running the event loop, which shows that the report came from within
    // checkPort itself.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(statuses(spy).first(), NetStatusNoAddress);
    QCOMPARE(spy.first().at(1).value<NevPort>(), PORT_FTP);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
}

void TestNevConnectionChecker::listeningPortIsOkOnce()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(kLoopback), 0));
    NevConnectionChecker checker;
    // Kept short so that the wait further down runs well past it.
    checker.setConnectionTimeout(300);
    QSignalSpy spy(&checker, &NevConnectionChecker::portStatus);
    checker.checkPort(deviceAt(kLoopback), NevPort(server.serverPort()));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(statuses(spy), QList<NevNetworkStatus> {NetStatusOk});
    // Past the time-out nothing more comes: the timer went with the success.
    QTest::qWait(600);
    QCOMPARE(spy.count(), 1);
}

void TestNevConnectionChecker::refusedPortIsReportedTwice()
{
    NevConnectionChecker checker;
    checker.setConnectionTimeout(400);
    QSignalSpy spy(&checker, &NevConnectionChecker::portStatus);
    QElapsedTimer t;
    t.start();
    checker.checkPort(deviceAt(kLoopback), closedPort());
    // The 300 ms allowed here lie below the limit of 400, so this first report can only come from
    // the refusal and not from the timer.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 300);
    QVERIFY(t.elapsed() < 350);
    QVERIFY(QTest::qWaitFor([&] { return spy.count() == 2; }, 1000));
    // The second report belongs to the timer, so it may not come before 380 ms.
    QVERIFY2(t.elapsed() >= earliestTimeout(400), qPrintable(QString::number(t.elapsed())));
    QCOMPARE(statuses(spy), (QList<NevNetworkStatus> {NetStatusUnreachable, NetStatusUnreachable}));
    // The limit is over by now; a third report would mean that the check had not ended.
    QTest::qWait(500);
    QCOMPARE(spy.count(), 2);
}

void TestNevConnectionChecker::silentHostTimesOutThenTurnsOkWhenAccepted()
{
    SilentListener silent;
    // The listener is silent only while its queue is full; otherwise the connection would succeed
    // and the test would prove nothing.
    QVERIFY(silent.filled());
    NevConnectionChecker checker;
    checker.setConnectionTimeout(500);
    QSignalSpy spy(&checker, &NevConnectionChecker::portStatus);
    QElapsedTimer t;
    t.start();
    checker.checkPort(deviceAt(kLoopback), silent.port());
    QVERIFY(QTest::qWaitFor([&] { return spy.count() == 1; }, 2000));
    QVERIFY2(t.elapsed() >= earliestTimeout(500), qPrintable(QString::number(t.elapsed())));
    QCOMPARE(statuses(spy), QList<NevNetworkStatus> {NetStatusUnreachable});

    // The device accepts late: the attempt still runs and succeeds.
    silent.acceptOne();
    // The wait is long because an unanswered attempt succeeds only when the TCP stack tries again,
    // and the pauses between its tries grow to seconds.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 8000);
    QCOMPARE(statuses(spy), (QList<NevNetworkStatus> {NetStatusUnreachable, NetStatusOk}));
}

void TestNevConnectionChecker::timeoutAppliesToLaterChecksOnly()
{
    SilentListener silent;
    QVERIFY(silent.filled());
    NevConnectionChecker checker;
    QCOMPARE(checker.connectionTimeout(), 4000);
    checker.setConnectionTimeout(1200);
    QSignalSpy spy(&checker, &NevConnectionChecker::portStatus);
    // Starts under the limit of 1200 ms, which it must keep although the setting drops to 200
    // before the next check.
    checker.checkPort(deviceAt(kLoopback, 1), silent.port());
    checker.setConnectionTimeout(200);
    QCOMPARE(checker.connectionTimeout(), 200);
    checker.checkPort(deviceAt(kLoopback, 2), silent.port());

    // Device 2 started later but has the shorter limit, so it reports first. Waiting less than
    // 1200 ms keeps device 1 out of this count.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 1000);
    QCOMPARE(spy.at(0).at(0).value<NevDevice>().netHostInfo().macAddress().octets()[0], uint8_t(2));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 2000);
    QCOMPARE(spy.at(1).at(0).value<NevDevice>().netHostInfo().macAddress().octets()[0], uint8_t(1));
}

void TestNevConnectionChecker::reportCarriesACopyOfTheRecord()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(kLoopback), 0));
    NevConnectionChecker checker;
    QSignalSpy spy(&checker, &NevConnectionChecker::portStatus);
    {
        // The record is altered and then destroyed before the event loop delivers the result, so
        // the report can only be right if the checker kept its own copy.
        NevDevice dev = deviceAt(kLoopback, 9);
        checker.checkPort(dev, NevPort(server.serverPort()));
        dev.setSerial(1);
    }
    QTRY_COMPARE(spy.count(), 1);
    const auto reported = spy.first().at(0).value<NevDevice>();
    QCOMPARE(reported.serial(), uint16_t(1234));
    QCOMPARE(reported.netHostInfo().macAddress().octets()[0], uint8_t(9));
    QCOMPARE(spy.first().at(1).value<NevPort>(), NevPort(server.serverPort()));
}

void TestNevConnectionChecker::manyChecksAtOnce()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(kLoopback), 0));
    const NevPort closed = closedPort();
    NevConnectionChecker checker;
    checker.setConnectionTimeout(2000);
    QMap<int, QList<NevNetworkStatus>> byDevice;
    // Groups the reports by the device's first MAC octet, which is the loop index below, because
    // results of parallel checks arrive in no fixed order.
    connect(&checker, &NevConnectionChecker::portStatus, [&](const NevDevice& d, NevPort, NevNetworkStatus s) {
        byDevice[d.netHostInfo().macAddress().octets()[0]] << s;
    });
    // Even numbers go to the open port and odd ones to the closed port, all started before the
    // event loop runs.
    for (int i = 0; i < 100; ++i)
        checker.checkPort(deviceAt(kLoopback, uint8_t(i)), i % 2 ? closed : NevPort(server.serverPort()));
    QTRY_COMPARE_WITH_TIMEOUT(byDevice.size(), 100, 3000);
    // The whole list is compared, so a second report for an open port would fail.
    for (int i = 0; i < 100; i += 2)
        QCOMPARE(byDevice[i], QList<NevNetworkStatus> {NetStatusOk});
    // Only the first entry is compared: the second report of a refused port comes at the 2000 ms
    // limit and may or may not be in yet.
    for (int i = 1; i < 100; i += 2)
        QCOMPARE(byDevice[i].first(), NetStatusUnreachable);
}

QTEST_GUILESS_MAIN(TestNevConnectionChecker)
#include "tst_nevconnectionchecker.moc"
