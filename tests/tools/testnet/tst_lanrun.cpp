// SPDX-License-Identifier: MIT
// tools/testnet/lan-run: the layouts it hands to its command, the exit
// status it passes on, and the namespaces it leaves behind (none), after
// success, failure, a signal, and a run that was killed outright.

#include "processrun.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

namespace {

// Runs lan-run with short shell commands and judges it by what the command saw, the exit code, and
// the network namespaces that exist afterwards. The commands print KEY=value lines and value()
// picks single ones out of the output. The VANTOR_LAN_ID printed this way goes to ofRun(), which
// lists the namespaces of that run alone, so other runs on the machine do not disturb the checks.
// initTestCase() comes first and fails the suite if lan-run is not where VANTOR_SOURCE_DIR says.
QString lanRun()
{
    return QDir(qEnvironmentVariable("VANTOR_SOURCE_DIR")).filePath("tools/testnet/lan-run");
}

QStringList namespaces()
{
    QProcess ip;
    ip.start("ip", {"netns", "list"});
    ip.waitForFinished(5000);
    QStringList names;
    // ip may print more after the name, as in "name (id: 0)", so only the first word is kept.
    for (const QString& line : QString::fromLocal8Bit(ip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', 0, 0);
    return names;
}

// The anchor and the dash make the id match whole: "x1" finds "x1-sim1" but not "x10-sim1".
QStringList ofRun(const QString& id)
{
    return namespaces().filter(QRegularExpression("^" + QRegularExpression::escape(id) + "-"));
}

ProcessRun lan(const QStringList& args, int timeoutMs = 30000)
{
    return ProcessRun::of(lanRun(), args, timeoutMs);
}

// With MultilineOption, ^ and $ match at every line, so LINKS is not found inside SIMLINKS. The
// key goes into the pattern unescaped and must be plain text. A missing key and an empty value
// both compare equal to "".
QString value(const QString& out, const QString& key)
{
    const QRegularExpressionMatch m =
        QRegularExpression("^" + key + "=(.*)$", QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class tst_LanRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutGivenToCommand();
    void fieldLayouts_data();
    void fieldLayouts();
    void slowLink_data();
    void slowLink();
    void exitStatusPassesThrough_data();
    void exitStatusPassesThrough();
    void signalTearsDown();
    void leftoversOfKilledRunsAreRemoved();
    void badUsage_data();
    void badUsage();
};

void tst_LanRun::initTestCase()
{
    if (!QFile::exists(lanRun()))
        QFAIL(qPrintable("no lan-run at " + lanRun()));
}

void tst_LanRun::layoutGivenToCommand()
{
    // ip shows a link that has a peer as name@peer, and sed cuts that off at the @. tr puts the
    // names on one line, where value() can read them all; the space it leaves at the end is why
    // the results are trimmed.
    const ProcessRun run = lan({"--sims", "2", "--", "sh", "-c",
        "env | grep ^VANTOR_; echo LINKS=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | tr '\\n' ' ');"
        "echo ROUTE=$(ip route show default);"
        "for a in $VANTOR_SIM_ADDR_LIST; do ping -c1 -W1 -q $a >/dev/null && echo PING_OK=$a; done;"
        "echo SIMLINKS=$(ip -n $VANTOR_SIM_NETNS -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | tr '\\n' ' "
        "')"});
    QCOMPARE(run.exitCode, 0);
    const QString& out = run.out;
    QCOMPARE(value(out, "VANTOR_HOST_ADDR"), QString("10.77.0.1"));
    QCOMPARE(value(out, "VANTOR_HOST_IFACE"), QString("vlan0"));
    QCOMPARE(value(out, "VANTOR_LAN_PREFIX"), QString("16"));
    QCOMPARE(value(out, "VANTOR_LAN_MASK"), QString("255.255.0.0"));
    QCOMPARE(value(out, "VANTOR_FLEET_BASE"), QString("10.77.1.1"));
    QCOMPARE(value(out, "VANTOR_SIM_IFACE"), QString("vsim0"));
    QCOMPARE(value(out, "VANTOR_SIM_ADDR_LIST"), QString("10.77.0.101 10.77.0.102"));
    const QString id = value(out, "VANTOR_LAN_ID");
    // With an empty id, ofRun() would look for names that begin with a dash, and the last check
    // would pass without proving anything.
    QVERIFY(!id.isEmpty());
    QCOMPARE(value(out, "VANTOR_SIM_NETNS_LIST"), id + "-sim1 " + id + "-sim2");
    // The single variable names the first entry of the list.
    QCOMPARE(value(out, "VANTOR_SIM_NETNS"), id + "-sim1");
    // The finder side holds the LAN and loopback, nothing else.
    QCOMPARE(value(out, "LINKS").trimmed(), QString("lo vlan0"));
    QVERIFY(value(out, "ROUTE").contains("dev vlan0"));
    QVERIFY(out.contains("PING_OK=10.77.0.101") && out.contains("PING_OK=10.77.0.102"));
    QCOMPARE(value(out, "SIMLINKS").trimmed(), QString("lo vsim0"));
    // lan() has returned by now, so the namespaces must be gone by the time lan-run ends, not some
    // time later.
    QVERIFY2(ofRun(id).isEmpty(), qPrintable(ofRun(id).join(' ')));
}

void tst_LanRun::fieldLayouts_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("route"); // the default route's device, or none
    QTest::addColumn<bool>("alias");
    QTest::newRow("two LANs, no default route")
        << QStringList {"--lans", "2", "--alias", "--route", "none"} << "" << true;
    QTest::newRow("two LANs, default route via the second")
        << QStringList {"--lans", "2", "--route", "lan2"} << "vlan1" << false;
    // Without --route, the default route has to go through the first LAN.
    QTest::newRow("one LAN, second address") << QStringList {"--alias"} << "vlan0" << true;
}

void tst_LanRun::fieldLayouts()
{
    QFETCH(QStringList, options);
    QFETCH(QString, route);
    QFETCH(bool, alias);
    // contains() compares whole entries, so the value of --lans matches and "lan2" does not. A new
    // row must not use "2" as the value of another option.
    const bool twoLans = options.contains("2");
    // The route is expected to name no gateway, as in "default dev vlan1", so its third word is
    // the device.
    const ProcessRun run = lan(options +
        QStringList {"--", "sh", "-c",
            "env | grep ^VANTOR_; echo LINKS=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | tr '\\n' ' "
            "');"
            "echo ROUTE=$(ip route show default | awk '{print $3}');"
            "echo ADDRS=$(ip -o -4 addr show dev vlan0 | awk '{print $4}' | tr '\\n' ' ');"
            "for a in $VANTOR_SIM_ADDR $VANTOR_LAN2_SIM_ADDR; do ping -c1 -W1 -q $a >/dev/null && echo PING_OK=$a; "
            "done"});
    QCOMPARE(run.exitCode, 0);
    const QString& out = run.out;
    QCOMPARE(value(out, "LINKS").trimmed(), QString(twoLans ? "lo vlan0 vlan1" : "lo vlan0"));
    QCOMPARE(value(out, "ROUTE"), route);
    // Turns the device back into the name that --route uses: none for no route, lan2 for vlan1,
    // and lan1 otherwise.
    QCOMPARE(value(out, "VANTOR_LAN_ROUTE"), route.isEmpty() ? QString("none") : route == "vlan1" ? "lan2" : "lan1");
    QCOMPARE(value(out, "ADDRS").trimmed(), QString(alias ? "10.77.0.1/16 10.79.0.1/16" : "10.77.0.1/16"));
    QCOMPARE(value(out, "VANTOR_ALIAS_ADDR"), QString(alias ? "10.79.0.1" : ""));
    QVERIFY(out.contains("PING_OK=10.77.0.101"));
    // With one LAN the second variable expands to nothing, so the loop pings a single address and
    // this line must be absent.
    QCOMPARE(out.contains("PING_OK=10.78.0.101"), twoLans);
    const QString id = value(out, "VANTOR_LAN_ID");
    if (twoLans) {
        QCOMPARE(value(out, "VANTOR_LAN2_HOST_IFACE"), QString("vlan1"));
        QCOMPARE(value(out, "VANTOR_LAN2_HOST_ADDR"), QString("10.78.0.1"));
        QCOMPARE(value(out, "VANTOR_LAN2_FLEET_BASE"), QString("10.78.1.1"));
        // Names on the second LAN begin with the run's id as well, so ofRun() finds them too.
        QCOMPARE(value(out, "VANTOR_LAN2_SIM_NETNS"), id + "-lan2-sim1");
    } else {
        QVERIFY(value(out, "VANTOR_LAN2_SIM_NETNS").isEmpty());
    }
    QVERIFY2(ofRun(id).isEmpty(), qPrintable(ofRun(id).join(' ')));
}

void tst_LanRun::slowLink_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("minRoundTripMs");
    QTest::addColumn<int>("maxReplies");
    // ping prints whole milliseconds cut down, and the delay's timer may let
    // a packet go a little early: 299 is a round trip of 300.
    QTest::newRow("delayed, 150 ms each way") << QStringList {"--delay", "150"} << 290 << 5;
    // If each way takes 10 ms less than 100, the round trip is 180 ms; the bound of 175 leaves 5
    // ms more. Five pings are sent, so there are at most five replies.
    QTest::newRow("delayed and lossy") << QStringList {"--delay", "100+10", "--loss", "2.5"} << 175 << 5;
    // Nothing gets through, both ways: the rules are on the finder's link.
    QTest::newRow("all lost") << QStringList {"--loss", "100"} << 0 << 0;
}

void tst_LanRun::slowLink()
{
    QFETCH(QStringList, options);
    QFETCH(int, minRoundTripMs);
    QFETCH(int, maxReplies);
    // sed turns each reply into a line of whole milliseconds, "time=300.4" into "RTT=300", and a
    // lost ping prints none. The pipeline's exit status is that of sed, so the run ends with 0
    // even when ping gets no answer.
    const ProcessRun run = lan(options +
        QStringList {"--", "sh", "-c",
            "echo VANTOR_LAN_ID=$VANTOR_LAN_ID; echo DELAY=$VANTOR_LINK_DELAY; echo LOSS=$VANTOR_LINK_LOSS;"
            "ping -c 5 -i 0.2 -W 2 -n $VANTOR_SIM_ADDR | sed -n 's/.*bytes from.*time=\\([0-9]*\\).*/RTT=\\1/p'"});
    QCOMPARE(run.exitCode, 0);
    const QStringList rtts = run.out.split('\n').filter(QRegularExpression("^RTT="));
    QVERIFY2(rtts.size() <= maxReplies, qPrintable(run.out));
    // Single replies may be lost, so their number is not fixed, but without at least one the loop
    // below would check nothing.
    if (maxReplies > 0) {
        QVERIFY2(!rtts.isEmpty(), qPrintable(run.out + run.err));
        // mid(4) cuts off "RTT=": "RTT=299" becomes 299, which passes the bound of 290.
        for (const QString& r : rtts)
            QVERIFY2(r.mid(4).toInt() >= minRoundTripMs, qPrintable(r));
    }
    // The command must see the text that followed the option, unchanged, or "0" if the option was
    // not given.
    QCOMPARE(value(run.out, "DELAY"), options.contains("--delay") ? options.at(options.indexOf("--delay") + 1) : "0");
    QCOMPARE(value(run.out, "LOSS"), options.contains("--loss") ? options.at(options.indexOf("--loss") + 1) : "0");
    const QString id = value(run.out, "VANTOR_LAN_ID");
    QVERIFY2(ofRun(id).isEmpty(), qPrintable(ofRun(id).join(' ')));
}

void tst_LanRun::exitStatusPassesThrough_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("expected");
    QTest::newRow("success") << "echo VANTOR_LAN_ID=$VANTOR_LAN_ID" << 0;
    QTest::newRow("failure") << "echo VANTOR_LAN_ID=$VANTOR_LAN_ID; exit 3" << 3;
    // The sleep stays behind in the simulator's namespace when the shell exits; its namespace has
    // to go all the same.
    QTest::newRow("left a simulator running")
        << "echo VANTOR_LAN_ID=$VANTOR_LAN_ID; ip netns exec $VANTOR_SIM_NETNS sleep 600 & exit 5" << 5;
}

void tst_LanRun::exitStatusPassesThrough()
{
    QFETCH(QString, script);
    QFETCH(int, expected);
    QElapsedTimer clock;
    clock.start();
    const ProcessRun run = lan({"--", "sh", "-c", script});
    QCOMPARE(run.exitCode, expected);
    // Far below the 600 seconds of the sleep: lan-run may not wait for processes that the command
    // left behind.
    QVERIFY(clock.elapsed() < 20000);
    const QString id = value(run.out, "VANTOR_LAN_ID");
    QVERIFY(!id.isEmpty());
    QVERIFY2(ofRun(id).isEmpty(), qPrintable(ofRun(id).join(' ')));
}

void tst_LanRun::signalTearsDown()
{
    QProcess p;
    // exec puts sleep in the shell's place, so no shell stands between lan-run and the process it
    // has to end.
    p.start(lanRun(), {"--", "sh", "-c", "echo VANTOR_LAN_ID=$VANTOR_LAN_ID; exec sleep 600"});
    QString out;
    // The macro evaluates its expression again and again, and each round adds the newly read
    // output to out.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += QString::fromLocal8Bit(p.readAllStandardOutput())).contains("VANTOR_LAN_ID="), 15000);
    const QString id = value(out, "VANTOR_LAN_ID");
    // The namespaces must exist while the command runs, or finding none at the end would mean
    // nothing.
    QVERIFY(!ofRun(id).isEmpty());
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(ofRun(id).isEmpty());
}

void tst_LanRun::leftoversOfKilledRunsAreRemoved()
{
    QProcess p;
    // $$ is the shell's process id, and exec keeps it, so the number printed is that of the sleep.
    // It is printed last, so the line with the id is complete once COMMAND= shows up.
    p.start(lanRun(), {"--", "sh", "-c", "echo VANTOR_LAN_ID=$VANTOR_LAN_ID; echo COMMAND=$$; exec sleep 600"});
    QString out;
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(p.readAllStandardOutput())).contains("COMMAND="), 15000);
    const QString id = value(out, "VANTOR_LAN_ID");
    // Nobody is left to stop the command, and it holds every descriptor
    // the suite was started with (a caller's lock among them): end it here.
    const pid_t command = static_cast<pid_t>(value(out, "COMMAND").toInt());
    // The guard also runs when a failed check returns early. A missing number reads as 0, and
    // kill() with 0 would hit the test's own process group, hence the test for more than 1.
    auto reap = qScopeGuard([command] {
        if (command > 1)
            ::kill(command, SIGKILL);
    });
    p.kill(); // no trap runs: the namespaces stay
    p.waitForFinished(5000);
    // Both namespaces of the killed run must still be there, or the next run would have nothing to
    // remove.
    QCOMPARE(ofRun(id).size(), 2);

    // Any later run has to clear them away, even one whose command does nothing.
    QCOMPARE(lan({"--", "true"}).exitCode, 0);
    QVERIFY2(ofRun(id).isEmpty(), qPrintable(ofRun(id).join(' ')));
}

void tst_LanRun::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList {"--"};
    QTest::newRow("no separator") << QStringList {"true"};
    QTest::newRow("sims not a number") << QStringList {"--sims", "many", "--", "true"};
    QTest::newRow("too many sims") << QStringList {"--sims", "500", "--", "true"};
    QTest::newRow("three LANs") << QStringList {"--lans", "3", "--", "true"};
    // lan2 is a valid route name, but without "--lans 2" there is no such LAN.
    QTest::newRow("route via a LAN not built") << QStringList {"--route", "lan2", "--", "true"};
    QTest::newRow("unknown route") << QStringList {"--route", "wifi", "--", "true"};
    QTest::newRow("delay not a number") << QStringList {"--delay", "slow", "--", "true"};
    // 101 is just past the limit; slowLink() shows that 100 is accepted.
    QTest::newRow("loss above 100") << QStringList {"--loss", "101", "--", "true"};
}

void tst_LanRun::badUsage()
{
    QFETCH(QStringList, args);
    const ProcessRun run = lan(args);
    // "true" would end with 0, so a 2 shows that lan-run itself refused the arguments.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
}

QTEST_GUILESS_MAIN(tst_LanRun)
#include "tst_lanrun.moc"
