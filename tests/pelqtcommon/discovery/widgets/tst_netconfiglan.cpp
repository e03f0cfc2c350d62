// SPDX-License-Identifier: MIT
// The host pane and the configuration dialog against simulated recorders
// on the private LAN, with the system's real ping: the simulator's
// namespace answers echo requests for every recorder address it holds.

#include "modalcatcher.h"
#include "pelipoctetedit.h"
#include "pelmetatypes.h"
#include "pelnethostpane.h"
#include "recsimrunner.h"
#include "ui_pelnethostpane.h"
#include "vantorconfigdialog.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// toIPv4Address() gives the number with the first octet highest, and 0 for an address that is not
// IPv4.
PelIpAddr addr(const QHostAddress& a)
{
    return PelIpAddr(a.toIPv4Address());
}

PelIpAddr addr(const char* dotted)
{
    return addr(QHostAddress(QString::fromLatin1(dotted)));
}

QString dotted(const PelIpAddr& a)
{
    return QString::fromStdString(a.toString());
}

const char* const kMac = "00:1a:2b:3c:4d:5e";

// The array holds the octets of kMac last first: 0x5e leads and 0x00 ends. The refresh test
// depends on the two agreeing, as it compares the pane's label with kMac.
PelMacAddr theMac()
{
    const uint8_t octets[6] = {0x5e, 0x4d, 0x3c, 0x2b, 0x1a, 0x00};
    return PelMacAddr(octets);
}

NevDevice listedDevice(const PelIpAddr& ip)
{
    NevDevice d(1234, DEV_HYDREL_HF,
        PelNetHostInfo(ip, addr("255.255.0.0"), PelIpAddr(0u), PelIpAddr(0u), theMac(), ADDR_MODE_STATIC));
    d.setCommsIfaceAddr(addr(RecSimRunner::hostAddress()));
    return d;
}

// Picks the button by its visible text. If no button carries that text nothing is clicked, and the
// caller's timed wait fails instead.
void clickSend(VantorConfigDialog& d)
{
    for (QAbstractButton* b : d.findChild<QDialogButtonBox*>()->buttons()) {
        if (b->text() == QStringLiteral("Send to Device"))
            b->click();
    }
}

bool run(const QStringList& command)
{
    return QProcess::execute(command.first(), command.mid(1)) == 0;
}

// Typed as a user types: digits, "." to move on, the whole address.
void typeInto(PelIpEdit* edit, const QString& text)
{
    edit->clear();
    edit->findChildren<PelIpOctetEdit*>().first()->setFocus();
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

} // namespace

class TestNetConfigLan : public QObject
{
    Q_OBJECT
private slots:
    void init() { VANTOR_REQUIRE_LAN(); }
    void initTestCase() { registerPelMetaTypes(); }
    void paneRefreshShowsWhatTheDeviceReports();
    void suggestSkipsAnsweringAddresses();
    void suggestFindsNothingOnAFullSubnet();
    void dialogChecksForDuplicates();
    void suggestStaysInTheInterfaceSubnet_data();
    void suggestStaysInTheInterfaceSubnet();
    void maskFollowsTheInterface_data();
    void maskFollowsTheInterface();
    void unreachableSettingsAsk_data();
    void unreachableSettingsAsk();
};

void TestNetConfigLan::paneRefreshShowsWhatTheDeviceReports()
{
    RecSimRunner sim;
    sim.addRecorder({{"serial", 1234}, {"type", 5}, {"mac", kMac}, {"ip", RecSimRunner::fleetAddress(40).toString()},
        {"mask", "255.255.0.0"}, {"gateway", "10.77.0.1"}, {"dns", "10.77.0.1"}, {"mode", "static"}});
    // Another recorder that must not answer an enquiry naming our MAC.
    sim.addRecorder({{"serial", 99}, {"type", 5}, {"ip", RecSimRunner::fleetAddress(41).toString()}, {"mode", "dhcp"}});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    QWidget window;
    auto* pane = new PelNetHostPane(&window);
    pane->setNetHostInfo(listedDevice(PelIpAddr(0u)).netHostInfo());
    QCOMPARE(dotted(pane->netHostInfo().ipAddress()), QStringLiteral("0.0.0.0"));
    QTest::mouseClick(pane->form()->btnRefresh, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pane->netHostInfo().ipAddress(), addr(RecSimRunner::fleetAddress(40)), 5000);
    QCOMPARE(dotted(pane->netHostInfo().gateway()), QStringLiteral("10.77.0.1"));
    QCOMPARE(pane->form()->lblMacAddress->text(), QString::fromLatin1(kMac));
    QVERIFY(pane->form()->cbGatewayEnabled->isChecked());
    QVERIFY(pane->form()->rbModeManual->isChecked());
    QCOMPARE(pane->localIp(), addr(RecSimRunner::hostAddress()));
    QCOMPARE(pane->form()->lblThisCompIp->text(), RecSimRunner::hostAddress().toString());
    QTest::qWait(300);
    QCOMPARE(pane->netHostInfo().ipAddress(), addr(RecSimRunner::fleetAddress(40)));
}

void TestNetConfigLan::suggestSkipsAnsweringAddresses()
{
    // On 10.77.7.0/24: .254 and .253 are taken by recorders, .252 is the
    // device itself, .251 is free.
    RecSimRunner sim;
    sim.addRecorder({{"serial", 1}, {"type", 5}, {"ip", "10.77.7.254"}});
    sim.addRecorder({{"serial", 2}, {"type", 5}, {"ip", "10.77.7.253"}});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    QWidget window;
    auto* pane = new PelNetHostPane(&window);
    pane->setNetHostInfo(listedDevice(addr("10.77.7.252")).netHostInfo());
    pane->setLocalIp(addr("10.77.7.1"));
    // The handler does nothing, so the progress dialog is left to run while the catcher still
    // keeps a list of what appeared.
    ModalCatcher catcher([](QWidget*) {});
    QElapsedTimer t;
    t.start();
    // The search runs inside the click, so its result can be checked as soon as mouseClick()
    // returns.
    QTest::mouseClick(pane->form()->btnSuggest, Qt::LeftButton);
    QCOMPARE(dotted(pane->netHostInfo().ipAddress()), QStringLiteral("10.77.7.251"));
    QCOMPARE(dotted(pane->netHostInfo().subnetMask()), QStringLiteral("255.0.0.0"));
    QCOMPARE(dotted(pane->form()->ipeIpAddr->address()), QStringLiteral("10.77.7.251"));
    // Two quick answers and one probe that waited its second.
    QVERIFY(t.elapsed() >= 900);
    // The lower bound sits a little under one second to allow for timer tolerance. The upper one
    // leaves room for slow process starts but not for a wait on many silent addresses.
    QVERIFY(t.elapsed() < 6000);
    for (const CaughtBox& c : catcher.caught)
        QVERIFY(c.title != QStringLiteral("No address!"));
}

void TestNetConfigLan::suggestFindsNothingOnAFullSubnet()
{
    // Every address of 10.77.8.0/24 answers.
    RecSimRunner sim;
    sim.setExtraArguments({"--generate", "254", "--base-ip", "10.77.8.1", "--first-serial", "500"});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    QWidget window;
    auto* pane = new PelNetHostPane(&window);
    pane->setNetHostInfo(listedDevice(addr("10.77.8.9")).netHostInfo());
    pane->setLocalIp(addr("10.77.8.1"));
    // The warning is modal and would hold up the click for good if nobody pressed Ok. Other
    // widgets, such as the progress dialog, are left alone.
    ModalCatcher catcher([](QWidget* w) {
        if (qobject_cast<QMessageBox*>(w))
            ModalCatcher::answer(w, QMessageBox::Ok);
    });
    QTest::mouseClick(pane->form()->btnSuggest, Qt::LeftButton);
    // Checked first because last() must not be called on an empty list.
    QVERIFY(!catcher.caught.isEmpty());
    QCOMPARE(catcher.caught.last().title, QStringLiteral("No address!"));
    // A search without a result leaves the stored address as it was.
    QCOMPARE(dotted(pane->netHostInfo().ipAddress()), QStringLiteral("10.77.8.9"));
}

void TestNetConfigLan::dialogChecksForDuplicates()
{
    RecSimRunner sim;
    sim.addRecorder({{"serial", 1234}, {"type", 5}, {"mac", kMac}, {"ip", RecSimRunner::fleetAddress(50).toString()}});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    // Keeping its own address: the device itself answers.
    {
        // Each case has its own block, so this dialog, its spy and its catcher are gone before the
        // next dialog opens.
        VantorConfigDialog d(listedDevice(addr(RecSimRunner::fleetAddress(50))), nullptr);
        QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
        // Answering No turns down the duplicate address, so the dialog has to stay open and must
        // not report the configuration as accepted.
        ModalCatcher catcher([](QWidget* w) { ModalCatcher::answer(w, QMessageBox::No); });
        d.show();
        clickSend(d);
        QTRY_COMPARE_WITH_TIMEOUT(catcher.caught.size(), 1, 5000);
        QCOMPARE(catcher.caught[0].title, QStringLiteral("Duplicate IP Detected!"));
        // An acceptance that came late, after the box was answered, would be counted by the next
        // line.
        QTest::qWait(100);
        QCOMPARE(accepted.count(), 0);
        QVERIFY(d.isVisible());
    }
    // An address nobody holds: accepted after the probe's second.
    {
        VantorConfigDialog d(listedDevice(addr(RecSimRunner::fleetAddress(51))), nullptr);
        QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
        ModalCatcher catcher;
        d.show();
        QElapsedTimer t;
        // Started before the click so that the whole probe is measured. An acceptance in under 900
        // ms would mean that the dialog did not wait for the silent address.
        t.start();
        clickSend(d);
        QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
        QVERIFY(t.elapsed() >= 900);
        QVERIFY(catcher.caught.isEmpty());
    }
}

void TestNetConfigLan::suggestStaysInTheInterfaceSubnet_data()
{
    QTest::addColumn<QString>("localAddress"); // with its prefix, added to vlan0 unless it is ours already
    QTest::addColumn<QString>("gatewayVia"); // the default route's gateway, if any
    QTest::addColumn<QString>("deviceGateway");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("note");
    // A point-to-point link: one address besides ours, and nothing known
    // to route through.
    QTest::newRow("/30 link")
        << "192.168.100.1/30"
        << ""
        << "192.168.5.1"
        << "192.168.100.2"
        << "255.255.255.252"
        << "0.0.0.0"
        << "The gateway 192.168.5.1 is not in the new subnet 192.168.100.0/30 and was cleared. "
           "The DNS server 192.168.5.1 is not in the new subnet 192.168.100.0/30 and was cleared.";
    QTest::newRow("/16 with a router") << ""
                                       << "10.77.0.254"
                                       << "192.168.5.1"
                                       << "10.77.255.254"
                                       << "255.255.0.0"
                                       << "10.77.0.254"
                                       << "The gateway 192.168.5.1 is not in the new subnet 10.77.0.0/16; the gateway "
                                          "of this computer's interface, 10.77.0.254, takes its place. The DNS server "
                                          "192.168.5.1 is not in the new subnet 10.77.0.0/16; the gateway of this "
                                          "computer's interface, 10.77.0.254, takes its place.";
    QTest::newRow("/16, gateway on it kept") << ""
                                             << ""
                                             << "10.77.0.1"
                                             << "10.77.255.254"
                                             << "255.255.0.0"
                                             << "10.77.0.1"
                                             << "";
}

// A recorder moved over from 192.168.5.20/24: the address found, its mask,
// its gateway and its DNS server all lie in the subnet of the interface
// the recorder answered on.
void TestNetConfigLan::suggestStaysInTheInterfaceSubnet()
{
    QFETCH(QString, localAddress);
    QFETCH(QString, gatewayVia);
    QFETCH(QString, deviceGateway);
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, note);
    QString local = RecSimRunner::hostAddress().toString();
    if (!localAddress.isEmpty()) {
        QVERIFY(run({"ip", "addr", "add", localAddress, "dev", "vlan0"}));
        local = localAddress.section('/', 0, 0);
    }
    auto dropAddress = qScopeGuard([&] {
        if (!localAddress.isEmpty())
            run({"ip", "addr", "del", localAddress, "dev", "vlan0"});
    });
    if (!gatewayVia.isEmpty())
        QVERIFY(run({"ip", "route", "replace", "default", "via", gatewayVia, "dev", "vlan0"}));
    auto restoreRoute = qScopeGuard([] { run({"ip", "route", "replace", "default", "dev", "vlan0"}); });

    QWidget window;
    auto* pane = new PelNetHostPane(&window);
    pane->setNetHostInfo(PelNetHostInfo(addr("192.168.5.20"), addr("255.255.255.0"), addr(qPrintable(deviceGateway)),
        addr(qPrintable(deviceGateway)), theMac(), ADDR_MODE_STATIC));
    pane->setLocalIp(addr(qPrintable(local)));
    ModalCatcher catcher([](QWidget*) {});
    QTest::mouseClick(pane->form()->btnSuggest, Qt::LeftButton);
    for (const CaughtBox& c : catcher.caught)
        QVERIFY(c.title != QStringLiteral("No address!"));
    QCOMPARE(dotted(pane->netHostInfo().ipAddress()), address);
    QCOMPARE(dotted(pane->netHostInfo().subnetMask()), mask);
    QCOMPARE(dotted(pane->netHostInfo().gateway()), gateway);
    QCOMPARE(dotted(pane->netHostInfo().dns()), gateway);
    QCOMPARE(dotted(pane->form()->ipeSubnet->address()), mask);
    QCOMPARE(pane->form()->cbGatewayEnabled->isChecked(), gateway != "0.0.0.0");
    QCOMPARE(!pane->form()->lblErrorDisplay->isHidden(), !note.isEmpty());
    if (!note.isEmpty())
        QCOMPARE(pane->form()->lblErrorDisplay->text(), note);
}

void TestNetConfigLan::maskFollowsTheInterface_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mask");
    // This computer is 10.77.0.1/16 on the LAN.
    QTest::newRow("in the interface's subnet") << RecSimRunner::hostAddress().toString() << "10.77.3.3"
                                               << "255.255.0.0";
    QTest::newRow("elsewhere: the mask stays") << RecSimRunner::hostAddress().toString() << "10.9.3.3"
                                               << "255.255.255.0";
    QTest::newRow("no interface known: the class") << "172.31.9.9"
                                                   << "10.77.3.3"
                                                   << "255.0.0.0";
}

void TestNetConfigLan::maskFollowsTheInterface()
{
    QFETCH(QString, local);
    QFETCH(QString, typed);
    QFETCH(QString, mask);
    QWidget window;
    auto* pane = new PelNetHostPane(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pane->setNetHostInfo(PelNetHostInfo(
        addr("192.168.5.20"), addr("255.255.255.0"), PelIpAddr(0u), PelIpAddr(0u), theMac(), ADDR_MODE_STATIC));
    pane->setLocalIp(addr(qPrintable(local)));
    typeInto(pane->form()->ipeIpAddr, typed + " ");
    QCOMPARE(dotted(pane->netHostInfo().ipAddress()), typed);
    QCOMPARE(dotted(pane->form()->ipeSubnet->address()), mask);
    QCOMPARE(dotted(pane->netHostInfo().subnetMask()), mask);
}

void TestNetConfigLan::unreachableSettingsAsk_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("text");
    QTest::newRow("another subnet, gateway outside it")
        << "30.77.1.3"
        << "255.0.0.0"
        << "10.77.0.1"
        << "30.77.1.3 is not in this computer's subnet 10.77.0.0/16: you will not reach the recorder from here;\n"
           "the gateway 10.77.0.1 is not in the recorder's subnet 30.0.0.0/8: the recorder will not reach it.\n\n"
           "Send these settings anyway?";
    QTest::newRow("a mask too narrow for its gateway")
        << "10.77.1.3"
        << "255.255.255.0"
        << "10.77.0.1"
        << "The gateway 10.77.0.1 is not in the recorder's subnet 10.77.1.0/24: the recorder will not reach it.\n\n"
           "Send these settings anyway?";
    QTest::newRow("reachable") << "10.77.1.3"
                               << "255.255.0.0"
                               << "10.77.0.1"
                               << "";
}

// Sent from here, 10.77.0.1/16, settings that strand the recorder are
// asked about first; No keeps the dialog open with nothing sent.
void TestNetConfigLan::unreachableSettingsAsk()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, text);
    NevDevice device = listedDevice(addr(RecSimRunner::fleetAddress(52)));
    device.setNetHostInfo(PelNetHostInfo(addr(qPrintable(address)), addr(qPrintable(mask)), addr(qPrintable(gateway)),
        PelIpAddr(0u), theMac(), ADDR_MODE_STATIC));
    for (const bool yes : {false, true}) {
        VantorConfigDialog d(device, nullptr);
        QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
        ModalCatcher catcher([yes](QWidget* w) { ModalCatcher::answer(w, yes ? QMessageBox::Yes : QMessageBox::No); });
        d.show();
        clickSend(d);
        if (text.isEmpty()) {
            // Straight on to the duplicate check, which nobody answers.
            QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
            QVERIFY(catcher.caught.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(catcher.caught.size(), 1, 5000);
        QCOMPARE(catcher.caught[0].title, QStringLiteral("Unreachable Settings"));
        QCOMPARE(catcher.caught[0].text, text);
        if (yes) {
            QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
            QCOMPARE(accepted.first().at(1).value<PelNetHostInfo>().ipAddress(), addr(qPrintable(address)));
        } else {
            QTest::qWait(100);
            QCOMPARE(accepted.count(), 0);
            QVERIFY(d.isVisible());
        }
    }
}

QTEST_MAIN(TestNetConfigLan)
#include "tst_netconfiglan.moc"
