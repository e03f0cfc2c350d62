// SPDX-License-Identifier: MIT
// Port checks of a whole device list through one checker: a bounded number
// under way, at most one per device, a device repeating itself within the
// hold-off not checked again, and what forces a new check. Against
// listeners on this test's own loopback.

#include "nevconnectionchecker.h"
#include "nevportcheckqueue.h"
#include "silentlistener.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

const uint32_t kLoopback = 0x7F000001u;

NevDevice deviceAt(uint32_t address, uint8_t macByte)
{
    const uint8_t octets[6] = {macByte, 2, 3, 4, 5, 6};
    const PelNetHostInfo info(
        PelIpAddr(address), PelIpAddr(0xFF000000u), PelIpAddr(0u), PelIpAddr(0u), PelMacAddr(octets), ADDR_MODE_STATIC);
    return NevDevice(macByte, DEV_HYDREL_HF, info);
}

uint8_t macByteOf(const QList<QVariant>& portStatusArgs)
{
    return portStatusArgs.at(0).value<NevDevice>().netHostInfo().macAddress().octets()[0];
}

} // namespace

class TestNevPortCheckQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boundedNumberUnderWayInRequestOrder();
    void deviceRepeatingItselfIsCheckedOnce();
    void withoutHoldOffEveryRequestChecks();
    void whatChecksAgain_data();
    void whatChecksAgain();
};

void TestNevPortCheckQueue::initTestCase()
{
    qRegisterMetaType<NevDevice>();
    qRegisterMetaType<NevNetworkStatus>();
}

void TestNevPortCheckQueue::boundedNumberUnderWayInRequestOrder()
{
    SilentListener silent(INADDR_ANY);
    QVERIFY(silent.filled());
    NevConnectionChecker checker;
    checker.setConnectionTimeout(200);
    NevPortCheckQueue queue(checker);
    queue.setMaxInFlight(4);
    QSignalSpy answers(&checker, &NevConnectionChecker::portStatus);
    QSignalSpy idle(&queue, &NevPortCheckQueue::idle);
    int most = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, queue.inFlight()); });
    sampler.start(1);

    for (uint8_t i = 1; i <= 12; ++i)
        QCOMPARE(queue.request(deviceAt(kLoopback, i), silent.port()), NevPortCheckQueue::Queued);
    QCOMPARE(queue.waiting(), 12);
    QCOMPARE(queue.inFlight(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 5000);
    QCOMPARE(most, 4);
    QVERIFY(idle.count() >= 1);
    // Every device answered, the first answers in the order asked.
    QList<uint8_t> order;
    for (const QList<QVariant>& args : answers) {
        if (!order.contains(macByteOf(args)))
            order << macByteOf(args);
    }
    QCOMPARE(order.size(), 12);
    for (int group = 0; group < 3; ++group) {
        QList<uint8_t> part = order.mid(group * 4, 4);
        std::sort(part.begin(), part.end());
        QCOMPARE(part,
            (QList<uint8_t> {
                uint8_t(group * 4 + 1), uint8_t(group * 4 + 2), uint8_t(group * 4 + 3), uint8_t(group * 4 + 4)}));
    }
}

void TestNevPortCheckQueue::deviceRepeatingItselfIsCheckedOnce()
{
    QTcpServer open;
    QVERIFY(open.listen(QHostAddress(kLoopback), 0));
    NevConnectionChecker checker;
    NevPortCheckQueue queue(checker);
    queue.setHoldOffMs(300);
    QSignalSpy answers(&checker, &NevConnectionChecker::portStatus);
    const NevDevice device = deviceAt(kLoopback, 7);
    const NevPort port = NevPort(open.serverPort());

    // A flood: thousands of replies before the event loop runs once.
    QCOMPARE(queue.request(device, port), NevPortCheckQueue::Queued);
    for (int i = 0; i < 10000; ++i)
        QCOMPARE(queue.request(device, port), NevPortCheckQueue::Queued);
    QCOMPARE(queue.waiting(), 1);
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(2).value<NevNetworkStatus>(), NetStatusOk);

    // Within the hold-off its answer stands and nothing starts.
    NevNetworkStatus standing = NetStatusUnknown;
    QCOMPARE(queue.request(device, port, false, &standing), NevPortCheckQueue::Standing);
    QCOMPARE(standing, NetStatusOk);
    QVERIFY(queue.isIdle());
    QTest::qWait(100);
    QCOMPARE(answers.count(), 1);

    // After it, the device is checked again.
    QTest::qWait(300);
    QCOMPARE(queue.request(device, port), NevPortCheckQueue::Queued);
    QTRY_COMPARE(answers.count(), 2);
}

// A hold-off of nothing: a device asked again the moment its answer comes,
// before the clock moves on, is checked again. One without an address
// answers inside the check, with no attempt left under way.
void TestNevPortCheckQueue::withoutHoldOffEveryRequestChecks()
{
    NevConnectionChecker checker;
    NevPortCheckQueue queue(checker);
    queue.setHoldOffMs(0);
    const NevDevice device = deviceAt(0, 7);
    QList<NevPortCheckQueue::Outcome> again;
    // After the queue's own handler of the answer, in the same call.
    connect(&checker, &NevConnectionChecker::portStatus, this, [&] {
        if (again.size() < 3)
            again << queue.request(device, NevPort(21));
    });
    QCOMPARE(queue.request(device, NevPort(21)), NevPortCheckQueue::Queued);
    QTRY_COMPARE(again.size(), 3);
    QCOMPARE(again,
        (QList<NevPortCheckQueue::Outcome> {
            NevPortCheckQueue::Queued, NevPortCheckQueue::Queued, NevPortCheckQueue::Queued}));
    QTRY_VERIFY(queue.isIdle());
}

void TestNevPortCheckQueue::whatChecksAgain_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("checks");
    // The first check is under way when the second request comes.
    QTest::newRow("same device again") << "same" << 1;
    QTest::newRow("forced (refresh, new settings)") << "forced" << 2;
    QTest::newRow("moved to another address") << "moved" << 2;
    QTest::newRow("expired, then asked") << "expired" << 1;
}

void TestNevPortCheckQueue::whatChecksAgain()
{
    QFETCH(QString, second);
    QFETCH(int, checks);
    SilentListener silent(INADDR_ANY);
    QVERIFY(silent.filled());
    NevConnectionChecker checker;
    checker.setConnectionTimeout(150);
    NevPortCheckQueue queue(checker);
    queue.setHoldOffMs(100);
    QSignalSpy answers(&checker, &NevConnectionChecker::portStatus);
    const NevDevice device = deviceAt(kLoopback, 9);
    const NevDevice moved = deviceAt(kLoopback + 1, 9);
    QCOMPARE(queue.request(device, silent.port()), NevPortCheckQueue::Queued);
    QTRY_COMPARE(queue.inFlight(), 1);

    NevPortCheckQueue::Outcome outcome = NevPortCheckQueue::Answering;
    if (second == QLatin1String("same")) {
        outcome = queue.request(device, silent.port());
    } else if (second == QLatin1String("forced")) {
        outcome = queue.request(device, silent.port(), true);
    } else if (second == QLatin1String("moved")) {
        outcome = queue.request(moved, silent.port());
    } else {
        // Refresh while the check answers: that answer is fresh enough.
        queue.expire();
        outcome = queue.request(device, silent.port());
    }
    QCOMPARE(outcome, NevPortCheckQueue::Answering);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 3000);
    QTest::qWait(300);
    QVERIFY(queue.isIdle());
    // Time-outs report once each here; the connection attempts go on.
    QCOMPARE(answers.count(), checks);

    // Past the hold-off, but the device's attempt is still under way: its
    // answer stands, unless the user asks again.
    const NevDevice& last = second == QLatin1String("moved") ? moved : device;
    NevNetworkStatus standing = NetStatusUnknown;
    QCOMPARE(queue.request(last, silent.port(), false, &standing), NevPortCheckQueue::Standing);
    QCOMPARE(standing, NetStatusUnreachable);
    queue.expire();
    QCOMPARE(queue.request(last, silent.port()), NevPortCheckQueue::Queued);
}

QTEST_GUILESS_MAIN(TestNevPortCheckQueue)
#include "tst_nevportcheckqueue.moc"
