// SPDX-License-Identifier: MIT
// Listing the fleet from scripts: vantorctl list and Vantor --list end once
// the fleet is quiet, and reach recorders behind a router through targets.
// The second LAN is made a routed site (see RoutedSite).

#include "processrun.h"
#include "recsimrunner.h"
#include "routedsite.h"
#include "vantorctljson.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

ProcessRun run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray())
{
    return ProcessRun::of(program, args, 60000, input);
}

QString bin(const char* name)
{
    return ProcessRun::built(name);
}

// The serials of a CSV list, from its first column.
QSet<int> csvSerials(const QString& csv)
{
    QSet<int> serials;
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i)
        serials.insert(lines[i].section(QLatin1Char(','), 0, 0).toInt());
    return serials;
}

} // namespace

class TestVantorctlList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listEndsWhenTheFleetIsQuiet_data();
    void listEndsWhenTheFleetIsQuiet();
    void targetsReachRoutedRecorders_data();
    void targetsReachRoutedRecorders();
    void jsonLinesForScripts();
    void badTargetsAreUsageErrors_data();
    void badTargetsAreUsageErrors();

private:
    RecSimRunner m_local;
    RecSimRunner m_routed;
    const QSet<int> m_localSerials {101, 102, 103};
};

void TestVantorctlList::initTestCase()
{
    VANTOR_REQUIRE_LAN();
    m_local.setExtraArguments({"--generate", "3", "--first-serial", "101", "--services", "discovery"});
    QVERIFY2(m_local.start(), qPrintable(m_local.errorString()));
    m_routed.setNamespace(RoutedSite::simNamespace());
    m_routed.setExtraArguments({"--generate", "2", "--first-serial", "500", "--base-ip", RoutedSite::firstAddress(),
        "--services", "discovery"});
    QVERIFY2(m_routed.start(), qPrintable(m_routed.errorString()));
    QString error;
    QVERIFY2(RoutedSite::make(&error), qPrintable(error));
}

void TestVantorctlList::listEndsWhenTheFleetIsQuiet_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("vantorctl list") << bin("vantorctl") << QStringList {"list", "--wait", "30"};
    QTest::newRow("vantorctl list --status") << bin("vantorctl") << QStringList {"list", "--status", "--wait", "30"};
    QTest::newRow("Vantor --list") << bin("Vantor") << QStringList {"--list", "--wait", "30"};
}

void TestVantorctlList::listEndsWhenTheFleetIsQuiet()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    const ProcessRun r = run(program, args);
    QCOMPARE(r.exitCode, 0);
    // Only the local LAN: the routed site hears no broadcast of ours.
    QCOMPARE(csvSerials(r.out), m_localSerials);
    // Ended by the quiet after the last enquiry, not by the 30 s wait; the
    // bound is far above the second the quiet rule takes, so that a slow
    // machine still passes and a list that waits for --wait never does.
    QVERIFY2(r.ms < 15000, qPrintable(QStringLiteral("took %1 ms").arg(r.ms)));
}

void TestVantorctlList::targetsReachRoutedRecorders_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("routed");
    const QString base = qEnvironmentVariable("VANTOR_LAN2_FLEET_BASE"); // the first routed recorder
    const QString net = base.section(QLatin1Char('.'), 0, 2) + ".0/24";
    QTest::newRow("vantorctl, one address") << bin("vantorctl") << QStringList {"list", base} << QList<int> {500};
    QTest::newRow("vantorctl, a network") << bin("vantorctl") << QStringList {"list", net} << QList<int> {500, 501};
    QTest::newRow("Vantor --list, a network") << bin("Vantor") << QStringList {"--list", net} << QList<int> {500, 501};
    QTest::newRow("Vantor --status, an address")
        << bin("Vantor") << QStringList {"--status", "--wait", "10", base} << QList<int> {500};
}

void TestVantorctlList::targetsReachRoutedRecorders()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, routed);
    const ProcessRun r = run(program, args);
    QCOMPARE(r.exitCode, 0);
    QSet<int> expected = m_localSerials;
    for (int serial : routed)
        expected.insert(serial);
    QCOMPARE(csvSerials(r.out), expected);
    // The same columns as the finder's export, whichever program lists.
    QVERIFY(r.out.startsWith("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address"));
}

void TestVantorctlList::jsonLinesForScripts()
{
    const QString base = qEnvironmentVariable("VANTOR_LAN2_FLEET_BASE");
    const ProcessRun list = run(bin("vantorctl"), {"list", "--json", "--status", "--wait", "10", base});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(VantorctlJson::undocumented("list", list.out), QString());
    // Read as a script would: one JSON object a line, by a JSON reader
    // that is not ours.
    const ProcessRun parsed = run(QStringLiteral("python3"),
        {"-c",
            "import json, sys\n"
            "for line in sys.stdin:\n"
            "    d = json.loads(line)\n"
            "    print(d['serial'], d['type_name'], d['ip'], d['mask'], d['mode'], d['mac'],"
            " d['interface_address'], d['status'], type(d['device_type']).__name__)\n"},
        list.out.toUtf8());
    QCOMPARE(parsed.exitCode, 0);
    const QStringList lines = parsed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QString routed = lines.filter(QRegularExpression("^500 ")).value(0);
    QVERIFY2(routed.contains(" " + base + " 255.255.0.0 Static 02:"), qPrintable(routed));
    // Only the discovery service runs: every check is refused. The routed
    // replies come in on a link without an address of ours; they name the
    // one the route sends from.
    const QString host = qEnvironmentVariable("VANTOR_HOST_ADDR");
    for (const QString& line : lines)
        QVERIFY2(line.endsWith(" " + host + " unreachable int"), qPrintable(line));
}

void TestVantorctlList::badTargetsAreUsageErrors_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    for (const auto& p : {std::make_pair(bin("vantorctl"), 1), std::make_pair(bin("Vantor"), 2)}) {
        const QString name = QFileInfo(p.first).fileName();
        QTest::newRow(qPrintable(name + ": larger than a /16"))
            << p.first << "10.0.0.0/8" << p.second << "larger than a /16 network";
        QTest::newRow(qPrintable(name + ": host bits"))
            << p.first << "10.78.1.1/24" << p.second << "the network is 10.78.1.0/24";
        QTest::newRow(qPrintable(name + ": a name"))
            << p.first << "recorders" << p.second << "is not an IPv4 address or network";
        QTest::newRow(qPrintable(name + ": short form"))
            << p.first << "10.78" << p.second << "is not an IPv4 address or network";
        QTest::newRow(qPrintable(name + ": empty prefix"))
            << p.first << "10.78.1.0/" << p.second << "is not an IPv4 address or network";
    }
}

void TestVantorctlList::badTargetsAreUsageErrors()
{
    QFETCH(QString, program);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QStringList args =
        program.endsWith("vantorctl") ? QStringList {"list", target} : QStringList {"--list", target};
    const ProcessRun r = run(program, args);
    QCOMPARE(r.exitCode, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestVantorctlList)
#include "tst_vantorctllist.moc"
