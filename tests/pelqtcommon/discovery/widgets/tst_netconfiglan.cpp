// The host pane and the configuration dialog against simulated recorders
// on the private LAN, with the system's real ping: the simulator's
// namespace answers echo requests for every recorder address it holds.

#include "modalcatcher.h"
#include "pelmetatypes.h"
#include "pelnethostpane.h"
#include "recsimrunner.h"
#include "ui_pelnethostpane.h"
#include "vantorconfigdialog.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QJsonObject>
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

// A device as discovery would list it, with serial 1234 and the MAC that the tests give their
// simulated recorder. Gateway and DNS are zero and the mode is static, so whatever differs later
// came from the recorder or from the pane.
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

} // namespace

class TestNetConfigLan : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function, but initTestCase() once ahead of them all,
    // whatever the order of declaration.
    void init() { VANTOR_REQUIRE_LAN(); }
    void initTestCase() { registerPelMetaTypes(); }
    void paneRefreshShowsWhatTheDeviceReports();
    void suggestSkipsAnsweringAddresses();
    void suggestFindsNothingOnAFullSubnet();
    void dialogChecksForDuplicates();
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
    // The answer comes over the network, so the check is repeated with the event loop running, for
    // up to 5 seconds. The checks after it need no wait, as they look at what the same answer
    // filled in.
    QTRY_COMPARE_WITH_TIMEOUT(pane->netHostInfo().ipAddress(), addr(RecSimRunner::fleetAddress(40)), 5000);
    QCOMPARE(dotted(pane->netHostInfo().gateway()), QStringLiteral("10.77.0.1"));
    QCOMPARE(pane->form()->lblMacAddress->text(), QString::fromLatin1(kMac));
    QVERIFY(pane->form()->cbGatewayEnabled->isChecked());
    QVERIFY(pane->form()->rbModeManual->isChecked());
    QCOMPARE(pane->localIp(), addr(RecSimRunner::hostAddress()));
    QCOMPARE(pane->form()->lblThisCompIp->text(), RecSimRunner::hostAddress().toString());
    // Leaves time for a late second answer. If the recorder at fleet address 41 replied as well,
    // its address would show up in the comparison below.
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

QTEST_MAIN(TestNetConfigLan)
#include "tst_netconfiglan.moc"
