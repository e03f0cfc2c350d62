// SPDX-License-Identifier: MIT
// The ping probe against the system's ping on this test's own loopback,
// and against stand-ins on the PATH that record what they were given.

#include "fakeping.h"
#include "pelpinghelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {

PelIpAddr ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return PelIpAddr((uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d);
}

} // namespace

class TestPelPingHelper : public QObject
{
    Q_OBJECT
private slots:
    void argumentsAndWait_data();
    void argumentsAndWait();
    void exitStatusDecides_data();
    void exitStatusDecides();
    void noPingOnPathIsNoReply();
    void realPingOnLoopback();
};

void TestPelPingHelper::argumentsAndWait_data()
{
    QTest::addColumn<unsigned>("timeoutMs");
    QTest::addColumn<QString>("wait");
    // The wait is in whole seconds, cut down but at least 1: 999 gives 0 and is raised to 1, while
    // 2500 gives 2.
    QTest::newRow("0") << 0u << "1";
    QTest::newRow("50") << 50u << "1";
    QTest::newRow("100") << 100u << "1";
    QTest::newRow("999") << 999u << "1";
    QTest::newRow("1000") << 1000u << "1";
    QTest::newRow("2500") << 2500u << "2";
    QTest::newRow("10000") << 10000u << "10";
}

void TestPelPingHelper::argumentsAndWait()
{
    QFETCH(unsigned, timeoutMs);
    QFETCH(QString, wait);
    FakePing ping("exit 0");
    QCOMPARE(PelPingHelper::pingHost(ip(10, 77, 1, 200), timeoutMs), PingReplied);
    QCOMPARE(ping.args(), (QStringList {"-c", "1", "-W", wait, "10.77.1.200"}));
}

void TestPelPingHelper::exitStatusDecides_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<PelPingResult>("result");
    QTest::newRow("replied") << "exit 0" << PingReplied;
    QTest::newRow("no reply") << "exit 1" << PingNoReply;
    QTest::newRow("error") << "exit 2" << PingNoReply;
    // The shell kills itself ($$ is its own process id), so it ends by a signal and not with an
    // exit status.
    QTest::newRow("crashed") << "kill -SEGV $$" << PingNoReply;
}

void TestPelPingHelper::exitStatusDecides()
{
    QFETCH(QString, behaviour);
    QFETCH(PelPingResult, result);
    FakePing ping(behaviour.toUtf8());
    QCOMPARE(PelPingHelper::pingHost(ip(192, 168, 1, 1), 50), result);
}

void TestPelPingHelper::noPingOnPathIsNoReply()
{
    QTemporaryDir empty;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    const PelPingResult r = PelPingHelper::pingHost(ip(127, 0, 0, 1), 50);
    // Several at once, from worker threads, as the dialog runs it.
    QList<QFuture<PelPingResult>> futures;
    for (uint8_t last = 1; last <= 3; ++last)
        futures << QtConcurrent::run([last] { return PelPingHelper::pingHost(ip(127, 0, 0, last), 50); });
    QList<PelPingResult> all;
    for (auto& f : futures)
        all << f.result();
    qputenv("PATH", oldPath);
    QCOMPARE(r, PingNoReply);
    QCOMPARE(all, (QList<PelPingResult> {PingNoReply, PingNoReply, PingNoReply}));
}

void TestPelPingHelper::realPingOnLoopback()
{
    // This test's namespace has nothing but loopback, which answers.
    QCOMPARE(PelPingHelper::pingHost(ip(127, 0, 0, 1), 50), PingReplied);
    QCOMPARE(PelPingHelper::pingHost(ip(127, 3, 4, 5), 999), PingReplied);
}

QTEST_GUILESS_MAIN(TestPelPingHelper)
#include "tst_pelpinghelper.moc"
