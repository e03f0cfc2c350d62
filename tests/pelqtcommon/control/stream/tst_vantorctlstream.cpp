// SPDX-License-Identifier: MIT
#include "processrun.h"
#include "recsimrunner.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// These tests run the built vantorctl program as a child process against simulated recorders and
// check its exit code, its output lines and its error text. initTestCase() gives each loopback
// address a behaviour, and the tests choose one through the address on the command line. finish()
// turns the process into a Run, whose fields the checks read. The messages are compared word for
// word, so a change of wording in the program has to be repeated here. The interrupt test also
// asks the simulator how many connections it holds.
QJsonObject recorder(int serial, const QString& ip, QJsonObject keys = {})
{
    keys["serial"] = serial;
    if (!keys.contains("type"))
        keys["type"] = 5;
    keys["ip"] = ip;
    keys["mask"] = "255.0.0.0";
    return keys;
}

// Its output as lines, for the checks below.
struct Run
{
    // Copies what the checks need out of the ProcessRun, so a Run does not depend on it
    // afterwards. Standard output is split into lines; the error text stays whole for exact
    // comparison.
    explicit Run(const ProcessRun& run)
        : code(run.exitCode)
        , out(run.outLines())
        , err(run.err)
    { }
    int code;
    QStringList out;
    QString err;
};

Run finish(QProcess& p)
{
    return Run(ProcessRun::finish(p));
}

QString client()
{
    return ProcessRun::built("vantorctl");
}

} // namespace

class TestVantorctlStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void forSomeSeconds();
    void arrayHeader();
    void headerWithoutDeviceInformation();
    void failures_data();
    void failures();
    void interruptStopsCleanly();

private:
    RecSimRunner m_sim;
};

void TestVantorctlStream::initTestCase()
{
    // The fixed start time 1487000000 is 2017-02-13 15:33:20 UTC, which lets the tests spell out
    // the header line in full.
    m_sim.addRecorder(
        recorder(1001, "127.0.0.2", {{"streamRate", 48000}, {"streamBits", 16}, {"streamStartTime", 1487000000}}));
    m_sim.addRecorder(recorder(1002, "127.0.0.3",
        {{"type", 8}, {"streamRate", 8000}, {"streamBits", 16}, {"streamChannels", 3}, {"streamByteOrder", "little"},
            {"streamUnitSerials", QJsonArray {501, 502, 503}}}));
    // This recorder and the next three, with the silent 1008, serve the rows of failures_data();
    // the addresses there have to match these.
    m_sim.addRecorder(recorder(1003, "127.0.0.4", {{"streamNotify", 5}}));
    m_sim.addRecorder(recorder(1004, "127.0.0.5", {{"streamDropAfterSeconds", 0.5}}));
    m_sim.addRecorder(recorder(1005, "127.0.0.6", {{"stream", "closed"}}));
    // The end code 0 makes this an orderly end, for which the program returns 0, unlike the code 5
    // of recorder 1003.
    m_sim.addRecorder(recorder(1006, "127.0.0.7", {{"streamEndAfterSeconds", 0.5}, {"streamEndCode", 0}}));
    m_sim.addRecorder(recorder(
        1007, "127.0.0.8", {{"streamDeviceInfo", false}, {"streamRate", 8000}, {"streamStartTime", 1487000000}}));
    m_sim.addRecorder(recorder(1008, "127.0.0.9", {{"stream", "silent"}}));
    m_sim.setExtraArguments({"--services", "stream"});
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString() + m_sim.log()));
}

void TestVantorctlStream::forSomeSeconds()
{
    QProcess p;
    p.start(client(), {"stream", "127.0.0.2", "--seconds", "3"});
    const Run r = finish(p);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(r.out.value(0), QString("Stream started, waiting for data..."));
    QCOMPARE(r.out.value(1),
        QString("header: 2017-02-13 15:33:20 UTC, seq 0, 1 channel, 48000 S/s, 16-bit big-endian, "
                "serial 1001"));
    // The pattern takes a single digit for the second, which suffices for the 3 seconds asked for.
    const QRegularExpression perSecond("^ +(\\d) s: (\\d+) samples/s, (\\d+) bytes/s$");
    QStringList seconds;
    qint64 samples = 0;
    for (const QString& line : r.out) {
        const auto m = perSecond.match(line);
        if (m.hasMatch()) {
            seconds << m.captured(1);
            samples += m.captured(2).toLongLong();
            // One channel of 16 bits makes two bytes per sample: 48000 samples/s go with 96000
            // bytes/s.
            QCOMPARE(m.captured(3).toLongLong(), m.captured(2).toLongLong() * 2);
        }
    }
    // One line per second, in order, with none missing or repeated.
    QCOMPARE(seconds, (QStringList {"1", "2", "3"}));
    // The bounds are 129600 and 192000 around the nominal 144000, since the seconds of the program
    // and those of the recorder need not line up exactly.
    QVERIFY2(samples > 3 * 48000 * 9 / 10 && samples < 4 * 48000, qPrintable(QString::number(samples)));
    // The second header comes one second after the first, so its time is a second later and its
    // sequence number is one second's worth of samples.
    QVERIFY(r.out.contains("header: 2017-02-13 15:33:21 UTC, seq 48000, 1 channel, 48000 S/s, 16-bit big-endian, "
                           "serial 1001"));
    QVERIFY2(r.out.last().startsWith("Stopped after 3 seconds: "), qPrintable(r.out.last()));
    // The fourth second's header may just make it before the stop.
    QVERIFY(QRegularExpression(" samples, [34] headers\\.$").match(r.out.last()).hasMatch());
}

void TestVantorctlStream::arrayHeader()
{
    QProcess p;
    // Here the option stands before the address, and in forSomeSeconds() after it; both orders
    // have to work.
    p.start(client(), {"stream", "--seconds", "1", "127.0.0.3"});
    const Run r = finish(p);
    QCOMPARE(r.code, 0);
    // Recorder 1002 has no fixed start time, so the time is taken from the line itself: "header: "
    // is 8 characters and a time such as "2017-02-13 15:33:20 UTC" is 23. The rest of the line is
    // compared exactly.
    QCOMPARE(r.out.value(1),
        QString("header: %1, seq 0, 3 channels, 8000 S/s, 16-bit little-endian, array master 1002, "
                "units 501 502 503")
            .arg(r.out.value(1).mid(8, 23)));
    // With several channels the rate is given per channel and the line names the channel count,
    // unlike the single-channel form in forSomeSeconds().
    QVERIFY(
        r.out.filter(QRegularExpression("^ +1 s: \\d+ samples/s per channel, 3 channels, \\d+ bytes/s$")).size() == 1);
}

void TestVantorctlStream::headerWithoutDeviceInformation()
{
    QProcess p;
    p.start(client(), {"stream", "--seconds", "1", "127.0.0.8"});
    const Run r = finish(p);
    QCOMPARE(r.code, 0);
    // Without device information the line ends after the sample format, with no serial. The 24
    // bits are the simulator's default, as recorder 1007 sets no width.
    QCOMPARE(r.out.value(1), QString("header: 2017-02-13 15:33:20 UTC, seq 0, 1 channel, 8000 S/s, 24-bit big-endian"));
}

void TestVantorctlStream::failures_data()
{
    QTest::addColumn<QStringList>("args");
    // The rows tell the exit codes apart: 1 for a wrong command line, 2 for a stream that could
    // not be opened, 3 for one that was refused or lost after connecting, 0 for an orderly end.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("recorder refuses") << QStringList {"127.0.0.4"} << 3
                                      << "vantorctl: stream: 127.0.0.4 stopped the stream: Device is logging, could "
                                         "not start stream. (code 5)\n";
    QTest::newRow("nothing listens, --once") << QStringList {"127.0.0.6", "--once"} << 2
                                             << "vantorctl: stream: cannot open the stream of 127.0.0.6 (port 51678): "
                                                "Connection refused\n";
    // --timeout stands before the command word, so this row spells out "stream" itself, and
    // failures() then adds none.
    QTest::newRow("no answer within --timeout")
        << QStringList {"--timeout", "300", "stream", "127.0.0.9", "--once"} << 2
        << "vantorctl: stream: cannot open the stream of 127.0.0.9 (port 51678): Socket operation timed out\n";
    QTest::newRow("connection lost") << QStringList {"127.0.0.5"} << 3
                                     << "vantorctl: stream: 127.0.0.5: The stream connection has been lost!\n";
    QTest::newRow("no address") << QStringList {} << 1
                                << "vantorctl: stream: no ADDRESS\nvantorctl: usage: vantorctl stream ADDRESS "
                                   "[--seconds N] [--once]\n";
    QTest::newRow("a name, not an address") << QStringList {"localhost"} << 1
                                            << "vantorctl: stream: not an IPv4 address: localhost\nvantorctl: usage: "
                                               "vantorctl stream ADDRESS [--seconds N] [--once]\n";
    QTest::newRow("bad seconds") << QStringList {"127.0.0.2", "--seconds", "0"} << 1
                                 << "vantorctl: stream: --seconds takes a positive number of seconds\nvantorctl: "
                                    "usage: vantorctl stream ADDRESS [--seconds N] [--once]\n";
    QTest::newRow("recorder ends it, no error") << QStringList {"127.0.0.7"} << 0 << "";
}

void TestVantorctlStream::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QProcess p;
    // Rows with options of their own name the command themselves.
    p.start(client(), args.contains("stream") ? args : QStringList {"stream"} + args);
    const Run r = finish(p);
    QCOMPARE(r.code, code);
    // QTEST fetches the expected text from the "message" column itself, so that column has no
    // QFETCH above.
    QTEST(r.err, "message");
}

void TestVantorctlStream::interruptStopsCleanly()
{
    QProcess p;
    // Without --seconds the program goes on streaming until the signal ends it.
    p.start(client(), {"stream", "127.0.0.2"});
    // A process that is not running has the id 0, and kill() with 0 would signal the test's own
    // process group.
    QVERIFY(p.waitForStarted());
    // The header line says "S/s", so "samples/s" first shows up in a per-second line, when data is
    // flowing. Reading drains the output, so r.out below lacks what was read here and just its
    // last line is checked.
    QVERIFY(QTest::qWaitFor([&p] { return p.readAllStandardOutput().contains("samples/s"); }, 10000));
    QString count;
    QVERIFY(m_sim.command("stream count 1001", &count));
    // Shows that the connection is open before the signal, so that the 0 at the end means it was
    // closed.
    QCOMPARE(count.trimmed(), QString("1"));
    ::kill(pid_t(p.processId()), SIGINT);
    const Run r = finish(p);
    // An interrupt counts as a normal way to stop: the code is 0 and the closing summary is still
    // printed.
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY2(r.out.value(r.out.size() - 1).startsWith("Stopped after "), qPrintable(r.out.join('|')));
    // The stop frame went out and the connection closed.
    QTRY_VERIFY(m_sim.command("stream count 1001", &count) && count.trimmed() == "0");
}

QTEST_GUILESS_MAIN(TestVantorctlStream)
#include "tst_vantorctlstream.moc"
