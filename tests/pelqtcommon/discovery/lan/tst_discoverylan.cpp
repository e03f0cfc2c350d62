// SPDX-License-Identifier: MIT
// NevVantorController against simulated recorders on the private LAN:
// what an enquiry finds, what a settings change and a reset bring back,
// and a fleet of several hundred answering one enquiry at once.

#include "recsimrunner.h"

#include "nevvantorcontroller.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace {

// Drives a real controller against simulated recorders and compares what it signals with what the
// simulator was told to be. Before each test a fresh simulator starts with five known recorders;
// two tests replace it with a generated fleet of hundreds. A test creates a controller, attaches a
// collector to its signals, sends an enquiry, change or reset, and then waits in the event loop
// until the collector holds the expected number of reports. Tests that count exact reports wait a
// little longer afterwards, so that surplus ones would show. The last test also loads packet
// filter rules that drop part of the traffic, and removes them when it ends.
QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

QString text(const PelIpAddr& ip)
{
    return QString::fromStdString(ip.toString());
}

// Fills the octets back to front, because the text form prints the last octet first:
// "00:1a:2b:3c:4d:01" gives octets[0] = 0x01 and octets[5] = 0x00. A missing or unreadable pair
// becomes 0 without any error, so a typo in a test shows up as a different device.
PelMacAddr macFrom(const QString& text)
{
    const QStringList pairs = text.split(':');
    uint8_t octets[6];
    for (int i = 0; i < 6; ++i)
        octets[5 - i] = static_cast<uint8_t>(pairs.value(i).toUInt(nullptr, 16));
    return PelMacAddr(octets);
}

// Everything one controller reports, keyed where it helps.
class Reports : public QObject
{
public:
    // Must be constructed before the controller is asked for anything, since signals sent earlier
    // are lost. Passing this as the context object ends the connections when the collector goes.
    explicit Reports(NevVantorController& controller)
    {
        connect(&controller, &NevVantorController::deviceFound, this, [this](std::shared_ptr<NevDevice> d) {
            // A repeated report of one device grows this list but not the hash below, so comparing
            // the two sizes reveals duplicates.
            found.append(d);
            byMac.insert(QString::fromStdString(d->netHostInfo().macAddress().toString()), d);
        });
        connect(&controller, &NevVantorController::deviceChanged, this,
            [this](std::shared_ptr<NevDevice> d) { changed.append(d); });
        connect(&controller, &NevVantorController::deviceReset, this, [this](PelMacAddr m) { resets.append(m); });
        connect(&controller, &NevVantorController::error, this, [this](const QString& e) { errors.append(e); });
    }

    QList<std::shared_ptr<NevDevice>> found;
    // Keyed by the MAC's text form, the same spelling the fleet table uses; a later report of the
    // same device replaces the earlier one. Only deviceFound fills it, so it stays empty until an
    // enquiry is answered.
    QHash<QString, std::shared_ptr<NevDevice>> byMac;
    QList<std::shared_ptr<NevDevice>> changed;
    QList<PelMacAddr> resets;
    QStringList errors;
};

// The fleet the first tests share: every recorder type the finder treats
// apart, both address modes, full settings on one.
const QList<QJsonObject>& fiveRecorders()
{
    // The order matters: a rejected change looks up its recorder here by position. Settings left
    // out, such as a gateway or DNS server, are expected to come back as 0.0.0.0.
    static const QList<QJsonObject> fleet = {
        {{"serial", 1001}, {"type", 5}, {"mac", "00:1a:2b:3c:4d:01"}, {"ip", fleetIp(0)}, {"mask", "255.255.0.0"},
            {"gateway", "10.77.0.1"}, {"dns", "10.77.0.2"}, {"mode", "static"}},
        {{"serial", 1002}, {"type", 7}, {"mac", "00:1a:2b:3c:4d:02"}, {"ip", fleetIp(1)}, {"mask", "255.255.0.0"},
            {"mode", "dhcp"}},
        {{"serial", 1003}, {"type", 8}, {"mac", "00:1a:2b:3c:4d:03"}, {"ip", fleetIp(2)}, {"mask", "255.255.255.0"},
            {"gateway", "10.77.1.254"}, {"mode", "static"}},
        {{"serial", 1004}, {"type", 2}, {"mac", "00:1a:2b:3c:4d:04"}, {"ip", fleetIp(3)}, {"mask", "255.255.0.0"},
            {"mode", "dhcp"}},
        {{"serial", 1005}, {"type", 4}, {"mac", "00:1a:2b:3c:4d:05"}, {"ip", fleetIp(4)}, {"mask", "255.255.0.0"},
            {"mode", "static"}},
    };
    return fleet;
}

} // namespace

class tst_DiscoveryLan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enquiryFindsEveryRecorder();
    void enquiryForOneDevice();
    void acceptedChangeMovesDevice();
    void rejectedChangeGivesReason_data();
    void rejectedChangeGivesReason();
    void resetReplyGivesDeviceReset();
    void severalHundredAnsweringAtOnceAreAllFound();
    void lossyLinkStillListsNearlyAll();

private:
    std::unique_ptr<RecSimRunner> m_sim;
};

// Qt Test calls this before each test function, so a recorder that one test moved, reset or told
// to refuse changes is back to its first state for the next.
void tst_DiscoveryLan::init()
{
    VANTOR_REQUIRE_LAN();
    m_sim.reset(new RecSimRunner);
    for (const QJsonObject& r : fiveRecorders())
        m_sim->addRecorder(r);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
}

void tst_DiscoveryLan::cleanup()
{
    // Dropping the runner here, not in the test bodies, also covers tests that return early on a
    // failed check.
    m_sim.reset();
}

void tst_DiscoveryLan::enquiryFindsEveryRecorder()
{
    NevVantorController controller;
    Reports reports(controller);
    // An empty device as the filter asks every recorder to answer.
    controller.netEnquire(NevDevice());
    QTRY_COMPARE_WITH_TIMEOUT(reports.byMac.size(), 5, 3000);
    // The wait above stops as soon as five are known; this gives a second answer from any of them
    // time to arrive before the exact count.
    QTest::qWait(300);
    QCOMPARE(reports.found.size(), 5); // one interface, one socket: each once

    for (const QJsonObject& r : fiveRecorders()) {
        const auto device = reports.byMac.value(r["mac"].toString());
        QVERIFY2(device, qPrintable(r["mac"].toString()));
        QCOMPARE(int(device->serial()), r["serial"].toInt());
        QCOMPARE(int(device->devType()), r["type"].toInt());
        const PelNetHostInfo& info = device->netHostInfo();
        QCOMPARE(text(info.ipAddress()), r["ip"].toString());
        QCOMPARE(text(info.subnetMask()), r["mask"].toString());
        QCOMPARE(text(info.gateway()), r["gateway"].toString("0.0.0.0"));
        QCOMPARE(text(info.dns()), r["dns"].toString("0.0.0.0"));
        QCOMPARE(int(info.addressMode()), r["mode"].toString() == "dhcp" ? 1 : 2);
        // The record notes which local address the device was heard on, here the host's own
        // address on the private LAN.
        QCOMPARE(text(device->commsIfaceAddr()), RecSimRunner::hostAddress().toString());
        // Being found does not count as a port check, so the status is still unknown.
        QCOMPARE(int(device->netStat()), int(NetStatusUnknown));
    }
}

void tst_DiscoveryLan::enquiryForOneDevice()
{
    NevVantorController controller;
    Reports reports(controller);
    NevDevice wanted;
    PelNetHostInfo info;
    // Only the MAC is set; that alone narrows the enquiry from all five recorders to serial 1003.
    info.setMacAddress(macFrom("00:1a:2b:3c:4d:03"));
    wanted.setNetHostInfo(info);
    controller.netEnquire(wanted);
    QTRY_COMPARE_WITH_TIMEOUT(reports.found.size(), 1, 3000);
    QTest::qWait(300);
    QCOMPARE(reports.found.size(), 1);
    QCOMPARE(int(reports.found.first()->serial()), 1003);
}

void tst_DiscoveryLan::acceptedChangeMovesDevice()
{
    NevVantorController controller;
    Reports reports(controller);
    const PelNetHostInfo wanted(PelIpAddr(RecSimRunner::fleetAddress(80).toIPv4Address()), PelIpAddr(0xFFFF0000u),
        PelIpAddr(0x0A4D0001u), PelIpAddr(0x0A4D0002u), macFrom("00:1a:2b:3c:4d:04"), ADDR_MODE_STATIC);
    controller.changeNetSettings(1004, 2, wanted);
    QTRY_COMPARE_WITH_TIMEOUT(reports.changed.size(), 1, 3000);
    QVERIFY(reports.errors.isEmpty());
    const auto changed = reports.changed.first();
    QCOMPARE(int(changed->serial()), 1004);
    QVERIFY(changed->netHostInfo() == wanted);
    // The record reported after a change carries the new settings but no interface address; one
    // comes with the answer to an enquiry.
    QCOMPARE(text(changed->commsIfaceAddr()), QString("0.0.0.0"));

    // The recorder answers from its new settings from now on.
    controller.netEnquire(NevDevice());
    QTRY_COMPARE_WITH_TIMEOUT(reports.byMac.size(), 5, 3000);
    // The MAC is unchanged by the move, so it still finds the device under its new address.
    const auto moved = reports.byMac.value("00:1a:2b:3c:4d:04");
    QCOMPARE(text(moved->netHostInfo().ipAddress()), fleetIp(80));
    QCOMPARE(int(moved->netHostInfo().addressMode()), 2);
}

void tst_DiscoveryLan::rejectedChangeGivesReason_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The device name in the message has to follow from the type and serial passed in: type 5 with
    // 1001 here, type 8 with 1003 below.
    const QString hf = "The network configuration was rejected by Hydrel HF #1001.\n\nReason: ";
    const QString base = "The network configuration was rejected by Base Controller #1003.\n\nReason: ";
    QTest::newRow("-1") << 1001 << 5 << "00:1a:2b:3c:4d:01" << -1 << hf + "An error occured in the device.";
    QTest::newRow("1") << 1001 << 5 << "00:1a:2b:3c:4d:01" << 1 << hf + "The IP address was invalid.";
    QTest::newRow("2") << 1001 << 5 << "00:1a:2b:3c:4d:01" << 2 << hf + "The subnet was invalid.";
    QTest::newRow("3") << 1003 << 8 << "00:1a:2b:3c:4d:03" << 3 << base + "The gateway address was invalid.";
    QTest::newRow("4") << 1003 << 8 << "00:1a:2b:3c:4d:03" << 4 << base + "The IP address was a broadcast address.";
    QTest::newRow("5") << 1001 << 5 << "00:1a:2b:3c:4d:01" << 5
                       << hf + "The IP address given was the same as the device's existing address.";
    QTest::newRow("6") << 1001 << 5 << "00:1a:2b:3c:4d:01" << 6 << hf + "The address acquisition mode was invalid.";
    // A code without a known reason still gives the whole message, which then ends right after
    // "Reason: ".
    QTest::newRow("9 has no reason") << 1003 << 8 << "00:1a:2b:3c:4d:03" << 9 << base;
}

void tst_DiscoveryLan::rejectedChangeGivesReason()
{
    QFETCH(int, serial);
    QFETCH(int, type);
    QFETCH(QString, mac);
    QFETCH(int, code);
    QFETCH(QString, message);

    // Tells the simulated recorder which code to answer with, before the change is sent. The
    // outcome therefore depends on this code, not on the settings: row 5 is refused as "same
    // address" although a different one is requested.
    QVERIFY2(m_sim->command(QString("set %1 changeError %2").arg(serial).arg(code)), qPrintable(m_sim->errorString()));
    NevVantorController controller;
    Reports reports(controller);
    const PelNetHostInfo wanted(PelIpAddr(RecSimRunner::fleetAddress(81).toIPv4Address()), PelIpAddr(0xFFFF0000u),
        PelIpAddr(0u), PelIpAddr(0u), macFrom(mac), ADDR_MODE_STATIC);
    controller.changeNetSettings(static_cast<uint16_t>(serial), static_cast<uint8_t>(type), wanted);
    QTRY_COMPARE_WITH_TIMEOUT(reports.errors.size(), 1, 3000);
    QCOMPARE(reports.errors.first(), message);
    // Leaves time for a wrongly sent success report, which must not follow the error.
    QTest::qWait(200);
    QVERIFY(reports.changed.isEmpty());

    // Nothing moved.
    controller.netEnquire(NevDevice());
    QTRY_COMPARE_WITH_TIMEOUT(reports.byMac.size(), 5, 3000);
    // Serial 1001 sits at position 0 of the fleet table and anything else is taken as position 2,
    // serial 1003. A data row for another recorder needs its own position here.
    QCOMPARE(text(reports.byMac.value(mac)->netHostInfo().ipAddress()),
        fiveRecorders().at(serial == 1001 ? 0 : 2)["ip"].toString());
}

void tst_DiscoveryLan::resetReplyGivesDeviceReset()
{
    // The silence has to outlast the enquiry and the extra wait below, or the restarted recorder
    // could answer and be found after all.
    QVERIFY(m_sim->command("set 1002 resetSilenceMs 2000"));
    NevVantorController controller;
    Reports reports(controller);
    const PelMacAddr mac = macFrom("00:1a:2b:3c:4d:02");
    controller.resetDevice(mac);
    QTRY_COMPARE_WITH_TIMEOUT(reports.resets.size(), 1, 3000);
    QVERIFY(reports.resets.first() == mac);

    // While it restarts it is not found; the others are.
    controller.netEnquire(NevDevice());
    QTRY_COMPARE_WITH_TIMEOUT(reports.byMac.size(), 4, 3000);
    // Four answers end the wait above even if the fifth is merely slow; this gives it the chance
    // to show up and fail the check.
    QTest::qWait(300);
    QVERIFY(!reports.byMac.contains("00:1a:2b:3c:4d:02"));
}

void tst_DiscoveryLan::severalHundredAnsweringAtOnceAreAllFound()
{
    const int fleetSize = 600;
    // Replaces the five recorders that init() started. The old runner is destroyed in this
    // statement, before the new one is started below.
    m_sim.reset(new RecSimRunner);
    m_sim->setExtraArguments({"--generate", QString::number(fleetSize), "--base-ip", fleetIp(1000), "--first-serial",
        "3000", "--mode", "mixed"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));

    NevVantorController controller;
    Reports reports(controller);
    controller.netEnquire(NevDevice());
    QTRY_COMPARE_WITH_TIMEOUT(reports.byMac.size(), fleetSize, 10000);
    QSet<int> serials;
    // Serials are gathered from every report, duplicates included; the set keeps each once.
    for (const auto& d : qAsConst(reports.found))
        serials.insert(d->serial());
    QCOMPARE(serials.size(), fleetSize);
    QCOMPARE(*std::min_element(serials.begin(), serials.end()), 3000);
    // 600 different serials with 3000 as the lowest and 3599 as the highest leave no gap, so each
    // generated recorder was heard.
    QCOMPARE(*std::max_element(serials.begin(), serials.end()), 3000 + fleetSize - 1);
}

namespace {

// Returns true only if the tool started, ended within five seconds, did not crash and exited with
// 0. The output argument is written only in that case.
bool nft(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("nft"), args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

// Discovery datagrams this side has sent since the rules were made, counted
// before the drop.
int enquiriesSent()
{
    QString listing;
    // -1 marks a failed reading, which callers must tell apart from 0, the valid count before the
    // first enquiry.
    if (!nft({"list", "chain", "ip", "vantorloss", "out"}, &listing))
        return -1;
    // Takes the first counter in the listing; the out chain has just one, so adding another ahead
    // of it would change the result.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("counter packets (\\d+)")).match(listing);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// One datagram in ten lost each way, at random. Each copy of the enquiry
// that gets through gives every device another chance to be heard, so the
// fewest found is bounded by how many copies the recorders got: with k
// through a device is missed only when its k replies are all lost (one in
// ten to the k). The bounds below lie six or more standard deviations from
// those rates.
void tst_DiscoveryLan::lossyLinkStillListsNearlyAll()
{
    if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty())
        QSKIP("needs nft (nftables) to drop datagrams");
    const int fleetSize = 500;
    m_sim.reset(new RecSimRunner);
    m_sim->setExtraArguments({"--generate", QString::number(fleetSize), "--base-ip", fleetIp(1000), "--first-serial",
        "3000", "--mode", "mixed"});
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));

    const QString port = QString::number(NevVantorController::DiscoveryPort);
    QTemporaryFile rules;
    QVERIFY(rules.open());
    // In the out chain the counter stands before the drop, so it includes copies that are then
    // lost. Replies are recognised by their source port in the in chain. Each drop rule hits when
    // a random number modulo 10 is 0.
    rules.write(QStringLiteral("table ip vantorloss {\n"
                               "  chain out { type filter hook output priority 0; policy accept;\n"
                               "    udp dport %1 counter; udp dport %1 numgen random mod 10 == 0 drop; }\n"
                               "  chain in { type filter hook input priority 0; policy accept;\n"
                               "    udp sport %1 numgen random mod 10 == 0 drop; }\n"
                               "}\n")
                    .arg(port)
                    .toUtf8());
    // Closing writes out the buffered text, so nft reads the complete rules; the file itself stays
    // until the object goes.
    rules.close();
    QVERIFY(nft({"-f", rules.fileName()}));
    // Runs on every way out, including the early return of a failed check. Left in place, the
    // table would go on dropping discovery traffic in later runs.
    auto dropRules = qScopeGuard([] { nft({"delete", "table", "ip", "vantorloss"}); });

    QStringList seen;
    for (int run = 0; run < 5; ++run) {
        // Both counters run on across the five rounds, so each round works with the difference
        // from its own start.
        const int requestsBefore = m_sim->discoveryRequests();
        const int sentBefore = enquiriesSent();
        QVERIFY(requestsBefore >= 0 && sentBefore >= 0);
        auto controller = std::make_unique<NevVantorController>();
        controller->setTimeoutPeriod(1000);
        Reports reports(*controller);
        controller->netEnquire(NevDevice());
        // Outlasts the controller's period of 1000 ms. A fixed wait is needed because, with
        // losses, the final number of devices is not known in advance.
        QTest::qWait(1200);
        const int listed = reports.byMac.size();
        const int delivered = m_sim->discoveryRequests() - requestsBefore;
        const int copies = NevVantorController::EnquiryCopies;
        seen << QStringLiteral("%1 with %2 of %3 enquiries through").arg(listed).arg(delivered).arg(copies);
        // All copies must have left this host, whether or not the filter dropped them afterwards.
        QCOMPARE(enquiriesSent() - sentBefore, copies);
        // Indexed by the copies that got through. With one, 450 of 500 are expected with a
        // deviation of about 6.7, so 400 is over seven deviations away. With two it is 495 and
        // 2.2, which gives 480. With none, nothing can be required.
        const int fewest[] = {0, 400, 480, 495, 498, 498};
        static_assert(sizeof(fewest) / sizeof(fewest[0]) == NevVantorController::EnquiryCopies + 1,
            "a bound for every number of copies through");
        // Has to come before the table is indexed: a failed request count would make the
        // difference negative.
        QVERIFY2(delivered >= 0 && delivered <= copies, qPrintable(seen.join(QStringLiteral("; "))));
        QVERIFY2(listed >= fewest[delivered], qPrintable(seen.join(QStringLiteral("; "))));
        QVERIFY(listed <= fleetSize);
    }
    qInfo().noquote() << "listed:" << seen.join(QStringLiteral("; "));
}

QTEST_GUILESS_MAIN(tst_DiscoveryLan)
#include "tst_discoverylan.moc"
