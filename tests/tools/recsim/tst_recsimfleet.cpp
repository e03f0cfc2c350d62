// SPDX-License-Identifier: MIT
// The simulator on loopback addresses: fleet files, generation, console,
// and the errors a bad fleet gets. Needs no LAN.

#include "recsimrunner.h"

#include "nevnetworkenqirecmd.h"
#include "nevvantorcommand.h"

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

// Checks the recorder simulator from the outside: through sockets on 127.0.0.x, through its
// console, or through its exit code and output. Two tests start it with RecSimRunner and probe it
// while it runs; the refusal and generation tests run the executable with QProcess and expect it
// to end by itself within five seconds. The refusal tests take one row per run from the slot of
// the same name ending in _data. Each test starts a simulator of its own, so they share no state
// and can run in any order.
class tst_RecSimFleet : public QObject
{
    Q_OBJECT

private slots:
    void loopbackRecordersAnswer();
    void badFleetIsRefused_data();
    void badFleetIsRefused();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void generatedFleet();
    void consoleCommands();
};

void tst_RecSimFleet::loopbackRecordersAnswer()
{
    RecSimRunner sim;
    sim.addRecorder({{"serial", 7}, {"type", 8}, {"ip", "127.0.0.5"}, {"mode", "dhcp"}});
    sim.addRecorder({{"serial", 8}, {"type", 5}, {"ip", "127.0.0.6"}, {"port21", "closed"}});
    QVERIFY2(sim.start(RecSimRunner::OnLoopback), qPrintable(sim.errorString()));

    QUdpSocket socket;
    // Port 0 lets the system pick a free port. The bind has to come before the request is filled
    // in, because localPort() is 0 until then and the request carries the port the answer goes to.
    QVERIFY(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    NevNetworkEnqireCmd request;
    request.setResponsePort(socket.localPort());
    NevVantorCommand frame(&request);
    uint8_t buffer[64];
    size_t size = 0;
    frame.serialize(&size, buffer);
    socket.writeDatagram(reinterpret_cast<char*>(buffer), static_cast<qint64>(size), QHostAddress("127.0.0.5"), 62726);
    QTRY_VERIFY_WITH_TIMEOUT(socket.hasPendingDatagrams(), 2000);
    const QNetworkDatagram reply = socket.receiveDatagram();
    // The answer must carry the address that was asked: with two recorders on one host, the source
    // address tells them apart.
    QCOMPARE(reply.senderAddress().toString(), QString("127.0.0.5"));
    QCOMPARE(reply.data().size(), 32);
    // The wait above ends at the first datagram. These 200 ms give an unwanted second answer time
    // to arrive.
    QTest::qWait(200);
    QVERIFY(!socket.hasPendingDatagrams()); // a unicast reaches one recorder

    QTcpSocket open, closed;
    open.connectToHost("127.0.0.5", 21);
    QVERIFY(open.waitForConnected(2000));
    closed.connectToHost("127.0.0.6", 21);
    QVERIFY(!closed.waitForConnected(2000));
    // A time-out would also make waitForConnected() return false, so the error code has to show
    // that the port really refused.
    QCOMPARE(closed.error(), QAbstractSocket::ConnectionRefusedError);
}

// Rows that hold a recorder give it a single fault and keep its other keys valid, so the key or
// position in the message shows that this fault was found.
void tst_RecSimFleet::badFleetIsRefused_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << QByteArray("[{") << "not JSON";
    QTest::newRow("no list") << QByteArray("{\"devices\": []}") << "expected an array";
    // Messages count recorders from 1, so the only entry, at index 0, is "recorder 1".
    QTest::newRow("no serial") << QByteArray("[{\"type\": 5}]") << "recorder 1: \"serial\"";
    QTest::newRow("serial too big") << QByteArray("[{\"serial\": 70000, \"type\": 5}]") << "\"serial\"";
    QTest::newRow("bad type") << QByteArray("[{\"serial\": 1, \"type\": \"toaster\"}]") << "\"type\"";
    QTest::newRow("bad address") << QByteArray("[{\"serial\": 1, \"type\": 5, \"ip\": \"10.1.2.300\"}]") << "\"ip\"";
    QTest::newRow("bad MAC") << QByteArray("[{\"serial\": 1, \"type\": 5, \"mac\": \"00:11\"}]") << "\"mac\"";
    QTest::newRow("bad mode") << QByteArray("[{\"serial\": 1, \"type\": 5, \"mode\": \"auto\"}]") << "\"mode\"";
    // The first entry is valid; the second lacks its type. The message must give the position of
    // the faulty one.
    QTest::newRow("second recorder bad") << QByteArray("[{\"serial\": 1, \"type\": 5}, {\"serial\": 2}]")
                                         << "recorder 2:";
    QTest::newRow("bad port 21 mode")
        << QByteArray("[{\"serial\": 1, \"type\": 5, \"ip\": \"127.0.0.9\", \"port21\": \"ajar\"}]") << "\"port21\"";
    QTest::newRow("empty") << QByteArray("[]") << "no recorders";
}

// A simulator that took the fleet and went on serving would fail the five-second wait, before the
// exit code is looked at.
void tst_RecSimFleet::badFleetIsRefused()
{
    QFETCH(QByteArray, fleet);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QFile file(dir.filePath("fleet.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fleet);
    // Closing writes out what QFile still buffers; without it the simulator could read an empty
    // file.
    file.close();
    QProcess sim;
    sim.start(RecSimRunner::simulatorPath(), {"--fleet", file.fileName()});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!sim.readAllStandardOutput().contains("ready"));
}

void tst_RecSimFleet::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // A valid request that most rows spoil with one option. gen.mid(1) drops --print-fleet and
    // leaves "--generate 3".
    const QStringList gen {"--print-fleet", "--generate", "3"};
    QTest::newRow("count empty") << QStringList {"--generate", ""} << "--generate takes a count";
    QTest::newRow("count negative") << QStringList {"--generate", "-1"} << "--generate takes a count";
    QTest::newRow("count not a number") << QStringList {"--generate", "many"} << "--generate takes a count";
    // 300 digits overflow every integer type; the count must be refused, not wrapped or cut down.
    QTest::newRow("count overlong") << QStringList {"--generate", QString(300, '9')} << "--generate takes a count";
    QTest::newRow("first serial negative")
        << gen + QStringList {"--first-serial", "-1"} << "--first-serial takes a number";
    // Three serials from 65534 are 65534, 65535 and 65536, and the last one is too high.
    QTest::newRow("first serial too high") << gen + QStringList {"--first-serial", "65534"} << "run past 65535";
    QTest::newRow("base address empty") << gen + QStringList {"--base-ip", ""} << "take IPv4 addresses";
    QTest::newRow("base address out of range")
        << gen + QStringList {"--base-ip", "10.1.1.256"} << "take IPv4 addresses";
    // Some parsers read a leading zero as octal, which makes 010 mean 8 instead of 10, so this
    // spelling is refused.
    QTest::newRow("base address in octal") << gen + QStringList {"--base-ip", "010.1.1.1"} << "take IPv4 addresses";
    // The three addresses would end in .253, .254 and .255, one past the last allowed.
    QTest::newRow("addresses run out") << gen + QStringList {"--base-ip", "255.255.255.253"}
                                       << "addresses run past 255.255.255.254";
    // A subnet mask is a run of one bits followed by zeros only; here zeros stand between ones.
    QTest::newRow("mask with holes") << gen + QStringList {"--mask", "255.0.255.0"} << "is not a subnet mask";
    QTest::newRow("mask of zeros") << gen + QStringList {"--mask", "0.0.0.0"} << "is not a subnet mask";
    QTest::newRow("gateway not an address") << gen + QStringList {"--gateway", "router"} << "take IPv4 addresses";
    QTest::newRow("type negative") << gen + QStringList {"--type", "-5"} << "--type takes a device type number";
    QTest::newRow("type out of range") << gen + QStringList {"--type", "256"} << "--type takes a device type number";
    QTest::newRow("mode empty") << gen + QStringList {"--mode", ""} << "--mode is static, dhcp or mixed";
    QTest::newRow("set without a key") << gen + QStringList {"--set", "=open"} << "--set takes key=value";
    QTest::newRow("set of a generated key")
        << gen + QStringList {"--set", "serial=5"} << "--set cannot give \"serial\"";
    // The value is bad as well, but the message must be about the missing --generate.
    QTest::newRow("generator option alone")
        << QStringList {"--print-fleet", "--first-serial", "abc"} << "--first-serial only goes with --generate";
    QTest::newRow("fleet empty") << QStringList {"--fleet", ""} << "--fleet needs a file name";
    QTest::newRow("no services") << gen.mid(1) + QStringList {"--services", ","} << "--services names no service";
    QTest::newRow("unknown service") << gen.mid(1) + QStringList {"--services", "ftp"} << "no service \"ftp\"";
    QTest::newRow("interface empty") << gen.mid(1) + QStringList {"--iface", ""} << "no interface";
}

// Standard output must be completely empty here, so a bad option next to --print-fleet may not
// leave part of a fleet behind.
void tst_RecSimFleet::badOptionsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess sim;
    sim.start(RecSimRunner::simulatorPath(), args);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(error.startsWith("recsim: ") && error.contains(message), qPrintable(error));
    // Nothing printed, nothing started.
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

void tst_RecSimFleet::generatedFleet()
{
    QProcess sim;
    sim.start(RecSimRunner::simulatorPath(),
        {"--generate", "300", "--base-ip", "10.9.0.250", "--first-serial", "100", "--mode", "mixed", "--set",
            "port21=silent", "--set", "note=hello", "--print-fleet"});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    // Output that is not JSON gives an empty array here and fails the size check.
    const QJsonArray fleet = QJsonDocument::fromJson(sim.readAllStandardOutput()).array();
    QCOMPARE(fleet.size(), 300);
    // Sets drop duplicates, so a size of 300 at the end proves that no address occurs twice.
    QSet<QString> ips, macs;
    QSet<int> types;
    for (const QJsonValue& v : fleet) {
        const QJsonObject r = v.toObject();
        ips.insert(r["ip"].toString());
        macs.insert(r["mac"].toString());
        types.insert(r["type"].toInt());
        QCOMPARE(r["port21"].toString(), QString("silent"));
        QCOMPARE(r["note"].toString(), QString("hello"));
        QVERIFY(!r["ip"].toString().endsWith(".0") && !r["ip"].toString().endsWith(".255"));
    }
    QCOMPARE(ips.size(), 300);
    QCOMPARE(macs.size(), 300);
    QVERIFY(types.size() > 3);
    QCOMPARE(fleet.at(0)["serial"].toInt(), 100);
    QCOMPARE(fleet.at(0)["ip"].toString(), QString("10.9.0.250"));
    QCOMPARE(fleet.at(0)["mode"].toString(), QString("static"));
    QCOMPARE(fleet.at(1)["mode"].toString(), QString("dhcp"));
    QCOMPARE(fleet.at(5)["ip"].toString(), QString("10.9.1.1")); // .255 and .0 skipped
}

void tst_RecSimFleet::consoleCommands()
{
    RecSimRunner sim;
    sim.addRecorder({{"serial", 7}, {"type", 8}, {"ip", "127.0.0.5"}});
    QVERIFY2(sim.start(RecSimRunner::OnLoopback), qPrintable(sim.errorString()));

    QString answer;
    QVERIFY2(sim.command("set 7 ip 127.0.0.8", &answer), qPrintable(sim.errorString()));
    QVERIFY2(sim.command("list", &answer), qPrintable(sim.errorString()));
    // The answer to "list" is one JSON object per recorder and then a line with their count, so
    // one recorder makes two lines.
    const QStringList lines = answer.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last(), QString("1"));
    const QJsonObject listed = QJsonDocument::fromJson(lines.first().toUtf8()).object();
    QCOMPARE(listed["ip"].toString(), QString("127.0.0.8"));
    QCOMPARE(listed["online"].toBool(), true);

    QTcpSocket moved;
    // The listening port must have moved too, not just the address that "list" reports.
    moved.connectToHost("127.0.0.8", 21);
    QVERIFY(moved.waitForConnected(2000));

    // Commands pick a recorder by its serial, and that key is fixed at run time. A refused command
    // returns false and leaves the reason in errorString().
    QVERIFY(!sim.command("set 7 serial 9"));
    QVERIFY(sim.errorString().contains("cannot change"));
    QVERIFY(!sim.command("frobnicate"));
    QVERIFY(sim.errorString().contains("unknown command"));
    // The two refused commands must not have ended the console: it still has to answer this one.
    QVERIFY(sim.command("discovery-stats", &answer));
    QVERIFY(answer.startsWith("requests="));

    sim.stop();
    QVERIFY(!sim.isRunning());
}

QTEST_GUILESS_MAIN(tst_RecSimFleet)
#include "tst_recsimfleet.moc"
