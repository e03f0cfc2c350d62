// SPDX-License-Identifier: MIT
// Port 21 of simulated recorders on the private LAN: the four behaviours,
// and how the port follows its recorder.

#include "recsimrunner.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Starts five simulated recorders and watches what becomes of a TCP connection to port 21 of each.
// Attempt starts connecting in its constructor and notes the result from the socket's signals,
// while outcome() runs the event loop until there is a result or the time is up. init() builds a
// new simulator before each test and each data row, so a test may move, switch off or change
// recorders freely. The index given to fleetIp() is the recorder's place in init(), from 0: index
// 0 is serial 1.
QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

// What a connection attempt to port 21 has come to after waitMs.
enum Outcome
{
    Connected,
    Refused,
    Pending
};

class Attempt
{
public:
    explicit Attempt(const QString& address)
    {
        // Both handlers are connected before connectToHost(), so no result can be missed.
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] { m_outcome = Connected; });
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
            // Errors other than a refusal, such as an unreachable host, count as Pending, like
            // silence. m_failed then ends the wait early, which m_outcome alone could not do.
            m_outcome = e == QAbstractSocket::ConnectionRefusedError ? Refused : Pending;
            m_failed = true;
        });
        m_socket.connectToHost(address, 21);
    }

    // Waits until the attempt is decided or waitMs passed.
    Outcome outcome(int waitMs)
    {
        QElapsedTimer clock;
        clock.start();
        // qWait() runs the event loop that delivers the socket's signals; a plain sleep would
        // leave the outcome at Pending.
        while (m_outcome == Pending && !m_failed && clock.elapsed() < waitMs)
            QTest::qWait(20);
        return m_outcome;
    }

private:
    QTcpSocket m_socket;
    Outcome m_outcome = Pending;
    bool m_failed = false;
};

} // namespace

// Lets QTest keep an Outcome in a data column. The macro has to stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(Outcome)

class tst_RecSimPorts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void behaviours_data();
    void behaviours();
    void lateOpensAfterItsDelay();
    void portFollowsMoveAndPower();
    void modeChangesAtRunTime();

private:
    std::unique_ptr<RecSimRunner> m_sim;
};

void tst_RecSimPorts::init()
{
    VANTOR_REQUIRE_LAN();
    m_sim.reset(new RecSimRunner);
    m_sim->addRecorder({{"serial", 1}, {"type", 5}, {"ip", fleetIp(0)}, {"port21", "open"}});
    m_sim->addRecorder({{"serial", 2}, {"type", 7}, {"ip", fleetIp(1)}, {"port21", "closed"}});
    m_sim->addRecorder({{"serial", 3}, {"type", 8}, {"ip", fleetIp(2)}, {"port21", "silent"}});
    m_sim->addRecorder({{"serial", 4}, {"type", 2}, {"ip", fleetIp(3)}, {"port21", "late"}, {"port21DelayMs", 1500}});
    // No port21 key: this is the recorder for the "open by default" row.
    m_sim->addRecorder({{"serial", 5}, {"type", 4}, {"ip", fleetIp(4)}});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
}

void tst_RecSimPorts::cleanup()
{
    m_sim.reset();
}

void tst_RecSimPorts::behaviours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<Outcome>("expected");

    QTest::newRow("open") << 0 << Connected;
    QTest::newRow("open by default") << 4 << Connected;
    QTest::newRow("closed refuses") << 1 << Refused;
    QTest::newRow("silent never answers") << 2 << Pending;
    // behaviours() waits 1200 ms, less than this recorder's delay of 1500 ms.
    QTest::newRow("late is silent at first") << 3 << Pending;
    // init() puts no recorder at index 40. A host-unreachable error would give Pending too.
    QTest::newRow("no recorder there") << 40 << Pending;
}

void tst_RecSimPorts::behaviours()
{
    QFETCH(int, index);
    QFETCH(Outcome, expected);
    Attempt attempt(fleetIp(index));
    QCOMPARE(attempt.outcome(1200), expected);
}

void tst_RecSimPorts::lateOpensAfterItsDelay()
{
    // The first SYN is dropped; a retransmission after the delay gets in,
    // as a slow device would let a waiting client in.
    QElapsedTimer clock;
    clock.start();
    Attempt attempt(fleetIp(3));
    QCOMPARE(attempt.outcome(8000), Connected);
    // The bound is 100 ms below the configured 1500 ms, which leaves room for timer error.
    QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));

    Attempt later(fleetIp(3));
    // The delay must not start again for each connection: a second client gets in within a second.
    QCOMPARE(later.outcome(1000), Connected);

    Attempt silent(fleetIp(2));
    QCOMPARE(silent.outcome(100), Pending);
}

void tst_RecSimPorts::portFollowsMoveAndPower()
{
    QVERIFY2(m_sim->command("set 1 ip " + fleetIp(70)), qPrintable(m_sim->errorString()));
    QCOMPARE(Attempt(fleetIp(70)).outcome(1000), Connected);
    QCOMPARE(Attempt(fleetIp(0)).outcome(1200), Pending); // the address is gone

    QVERIFY2(m_sim->command("off 1"), qPrintable(m_sim->errorString()));
    // A recorder that is off must look silent, not refuse the connection.
    QCOMPARE(Attempt(fleetIp(70)).outcome(1200), Pending);
    QVERIFY2(m_sim->command("on 1"), qPrintable(m_sim->errorString()));
    // Back on, it must answer at the address it was moved to, not the one from init().
    QCOMPARE(Attempt(fleetIp(70)).outcome(1000), Connected);
}

// Goes through open to closed, closed to open and silent to closed, each on a running recorder.
void tst_RecSimPorts::modeChangesAtRunTime()
{
    QVERIFY2(m_sim->command("set 1 port21 closed"), qPrintable(m_sim->errorString()));
    QCOMPARE(Attempt(fleetIp(0)).outcome(1000), Refused);
    QVERIFY2(m_sim->command("set 2 port21 open"), qPrintable(m_sim->errorString()));
    QCOMPARE(Attempt(fleetIp(1)).outcome(1000), Connected);
    QVERIFY2(m_sim->command("set 3 port21 closed"), qPrintable(m_sim->errorString()));
    QCOMPARE(Attempt(fleetIp(2)).outcome(1000), Refused);
}

QTEST_GUILESS_MAIN(tst_RecSimPorts)
#include "tst_recsimports.moc"
