// The client's hub and array subcommands, run as a user runs them, on the
// finder side of the private LAN with simulated hubs and recorders.

#include "recsimrunner.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

struct Run
{
    int exitCode = -1;
    QStringList lines;
    QString err;
};

Run vantorctl(const QStringList& args, int waitMs = 60000)
{
    QProcess p;
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl", args);
    Run r;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class tst_VantorctlArrays : public QObject
{
    Q_OBJECT

private:
    RecSimRunner sim;

private slots:
    void initTestCase()
    {
        if (!RecSimRunner::lanAvailable())
            QSKIP("needs the private LAN (declared LAN in CMake)");
        sim.addRecorder({{"serial", 77}, {"type", 8}, {"ip", fleetIp(0)}, {"units", QJsonArray{101, 102}}});
        sim.addRecorder({{"serial", 101}, {"type", 5}, {"ip", fleetIp(1)}});
        sim.addRecorder({{"serial", 102}, {"type", 7}, {"ip", fleetIp(2)}});
        sim.addRecorder({{"serial", 78}, {"type", 8}, {"ip", fleetIp(3)}, {"units", QJsonArray{101, 999}}});
        sim.addRecorder({{"serial", 300}, {"type", 5}, {"ip", fleetIp(4)}});
        sim.addRecorder({{"serial", 1234}, {"type", 5}, {"ip", fleetIp(5)}, {"streamRate", 8000}});
        sim.addRecorder({{"serial", 1490}, {"type", 5}, {"ip", fleetIp(6)}, {"streamRate", 8000}});
        QVERIFY2(sim.start(), qPrintable(sim.errorString() + sim.log()));
    }

    void hubListsUnitsByChannel()
    {
        const Run r = vantorctl({"hub", "77"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines, (QStringList{
                              "hub 77 (Base Controller) at " + fleetIp(0),
                              "channel 1: 101 (Hydrel HF) at " + fleetIp(1),
                              "channel 2: 102 (Hydrel AF) at " + fleetIp(2),
                          }));
        QVERIFY2(!r.err.contains("Net Enq Response"), qPrintable(r.err)); // debug lines only with --verbose
    }

    void hubOutcomes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a unit never answers")
            << QStringList{"--timeout", "1500", "hub", "78"} << 2
            << QStringList{"hub 78 (Base Controller) at " + fleetIp(3), "channel 1: 101 (Hydrel HF) at " + fleetIp(1),
                           "channel 2: 999 did not answer"};
        QTest::newRow("a single recorder")
            << QStringList{"hub", "300"} << 0
            << QStringList{"300 (Hydrel HF) at " + fleetIp(4) + " is a single recorder: no units"};
        QTest::newRow("nobody") << QStringList{"--timeout", "1000", "hub", "4321"} << 2 << QStringList{};
        QTest::newRow("not a serial") << QStringList{"hub", "abc"} << 1 << QStringList{};
        QTest::newRow("serial too large") << QStringList{"hub", "70000"} << 1 << QStringList{};
    }

    void hubOutcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        const Run r = vantorctl(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.lines, lines);
        if (exitCode != 0 && lines.isEmpty())
            QVERIFY(!r.err.isEmpty());
    }

    void arrayStreamsEveryMember()
    {
        const Run r = vantorctl({"array", "1234,1490", "3", "wav_gain=12"});
        QCOMPARE(r.exitCode, 0);
        const QStringList ready = r.lines.filter(QRegularExpression("^ready: "));
        QCOMPARE(ready.size(), 2);
        QVERIFY(ready.contains("ready: channel 1, serial 1234 at " + fleetIp(5) + ", 7 setting(s) confirmed"));
        QVERIFY(ready.contains("ready: channel 2, serial 1490 at " + fleetIp(6) + ", 7 setting(s) confirmed"));
        // One line per event header: about one a second from each member.
        for (const QString member : {"channel 1, serial 1234", "channel 2, serial 1490"}) {
            const QStringList headers = r.lines.filter("header: " + member);
            QVERIFY2(headers.size() >= 1 && headers.size() <= 5, qPrintable(r.lines.join('\n')));
            QVERIFY(headers.first().contains("1 channel(s), device " + member.section(' ', -1)));
        }
        QVERIFY(r.lines.filter(QRegularExpression("^(missing|silent): ")).isEmpty());
    }

    void arrayOutcomes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("a member never answers")
            << QStringList{"array", "1234,4321", "2"} << 2
            << "missing: channel 2, serial 4321 did not confirm the settings";
        QTest::newRow("a member of another type")
            << QStringList{"array", "1234,102", "2"} << 2
            << "missing: channel 2, serial 102 did not confirm the settings";
        QTest::newRow("not a list") << QStringList{"array", "12x4"} << 1 << QString();
        QTest::newRow("a serial twice") << QStringList{"array", "1234,1234"} << 1 << QString();
        QTest::newRow("bad seconds") << QStringList{"array", "1234", "0"} << 1 << QString();
        QTest::newRow("bad setting") << QStringList{"array", "1234", "no_such_tag=1"} << 1 << QString();
    }

    void arrayOutcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        const Run r = vantorctl(args);
        QCOMPARE(r.exitCode, exitCode);
        if (line.isEmpty())
            QVERIFY(!r.err.isEmpty());
        else
            QVERIFY2(r.lines.contains(line), qPrintable(r.lines.join('\n')));
    }
};

QTEST_GUILESS_MAIN(tst_VantorctlArrays)
#include "tst_vantorctlarrays.moc"
