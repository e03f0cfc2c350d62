// SPDX-License-Identifier: MIT
// The configuration dialog: what "Send to Device" does for each address
// mode and probe outcome. The probe meets this test's own loopback, which
// answers on every 127/8 address, or stand-ins for ping on the PATH.

#include "fakeping.h"
#include "modalcatcher.h"
#include "pelipoctetedit.h"
#include "pelmetatypes.h"
#include "pelnethostpane.h"
#include "ui_pelnethostpane.h"
#include "vantorconfigdialog.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHostAddress>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

PelIpAddr ip(const char* dotted)
{
    return PelIpAddr(QHostAddress(QString::fromLatin1(dotted)).toIPv4Address());
}

// A device whose settings vary only in address and mode. The interface address is what the pane
// shows as this computer's own, 127.0.0.1.
NevDevice recorder(const char* address, PelAddressMode mode)
{
    const uint8_t octets[6] = {0x5e, 0x4d, 0x3c, 0x2b, 0x1a, 0x00};
    NevDevice d(1234, DEV_HYDREL_HF,
        PelNetHostInfo(ip(address), ip("255.0.0.0"), ip("0.0.0.0"), ip("0.0.0.0"), PelMacAddr(octets), mode));
    d.setCommsIfaceAddr(ip("127.0.0.1"));
    return d;
}

// "Send to Device" is not one of the button box's standard buttons, so it has to be found by its
// text. The result is null if no button carries that text, which showsTheDevice() checks.
QPushButton* sendButton(VantorConfigDialog& d)
{
    for (QAbstractButton* b : d.findChild<QDialogButtonBox*>()->buttons()) {
        if (b->text() == QStringLiteral("Send to Device"))
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

} // namespace

// Each test opens its own dialog on a made-up device, presses a button and watches configAccepted.
// In static mode a send goes through the entry check, then a background probe, then a question if
// the address answered; DHCP mode goes straight to acceptance.
class TestVantorConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheDevice();
    void dhcpAcceptsWithoutProbe();
    void silentStaticAddressAcceptsAfterTheProbe();
    void answeringAddressAsks_data();
    void answeringAddressAsks();
    void cancelEmitsNothing();
    void badEntriesAreNotSent_data();
    void badEntriesAreNotSent();
    void noPingMeansNoReply();
};

void TestVantorConfigDialog::initTestCase()
{
    // The signal spies keep arguments as QVariants, and queued signals copy theirs, so the types
    // must be registered before the first dialog is made.
    registerPelMetaTypes();
    qRegisterMetaType<PelPingResult>();
}

void TestVantorConfigDialog::showsTheDevice()
{
    VantorConfigDialog d(recorder("127.0.0.5", ADDR_MODE_STATIC), nullptr);
    QCOMPARE(d.windowTitle(), QStringLiteral("Configure Hydrel HF #1234"));
    QCOMPARE(d.findChild<QGroupBox*>(QStringLiteral("gbDevicePanel"))->title(), QStringLiteral("Hydrel HF #1234"));
    QVERIFY(sendButton(d));
    // With the action role, the button box does not accept or close the dialog by itself, so it
    // can stay open while the address is checked.
    QCOMPARE(d.findChild<QDialogButtonBox*>()->buttonRole(sendButton(d)), QDialogButtonBox::ActionRole);
    QVERIFY(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    PelNetHostPane* pane = d.netHostPane();
    QCOMPARE(pane->netHostInfo().ipAddress(), ip("127.0.0.5"));
    QCOMPARE(pane->localIp(), ip("127.0.0.1"));
    QCOMPARE(pane->form()->lblThisCompIp->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(pane->form()->rbModeManual->isChecked());
}

void TestVantorConfigDialog::dhcpAcceptsWithoutProbe()
{
    // This ping would answer, so a probe made by mistake would show in the list and hold up the
    // acceptance.
    FakePing ping("exit 0");
    VantorConfigDialog d(recorder("127.0.0.5", ADDR_MODE_DHCP), nullptr);
    QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
    d.show();
    sendButton(d)->click();
    // There is no waiting here: with DHCP the signal comes before click() returns.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(accepted.first().at(0).value<NevDevice>().serial(), uint16_t(1234));
    QCOMPARE(accepted.first().at(1).value<PelNetHostInfo>().addressMode(), ADDR_MODE_DHCP);
    QVERIFY(ping.probed().isEmpty());
}

void TestVantorConfigDialog::silentStaticAddressAcceptsAfterTheProbe()
{
    // Nobody answers: the probe waits its second and gives up.
    FakePing ping("sleep 1; exit 1");
    VantorConfigDialog d(recorder("127.0.0.5", ADDR_MODE_STATIC), nullptr);
    // The user changes the address before sending.
    PelNetHostInfo edited = d.netHostPane()->netHostInfo();
    edited.setIpAddress(ip("10.77.1.50"));
    d.netHostPane()->setNetHostInfo(edited);
    QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
    d.show();
    QElapsedTimer t;
    t.start();
    sendButton(d)->click();
    // Probing in the background: the dialog stays open and usable.
    QCOMPARE(accepted.count(), 0);
    QVERIFY(d.isVisible());
    // The disabled button keeps a second probe from being started while the first is still
    // running.
    QVERIFY(!sendButton(d)->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    // The limit lies a little under the script's one second to allow for timer tolerance. It
    // proves that the dialog waited for the probe to end.
    QVERIFY(t.elapsed() >= 900);
    QCOMPARE(ping.probed(), QStringList {"10.77.1.50"});
    QCOMPARE(accepted.first().at(1).value<PelNetHostInfo>().ipAddress(), ip("10.77.1.50"));
    QVERIFY(!d.isVisible());
}

void TestVantorConfigDialog::answeringAddressAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("accepted");
    QTest::newRow("No keeps the dialog") << int(QMessageBox::No) << 0;
    QTest::newRow("Yes accepts") << int(QMessageBox::Yes) << 1;
}

void TestVantorConfigDialog::answeringAddressAsks()
{
    QFETCH(int, answer);
    QFETCH(int, accepted);

    // The real ping: loopback answers, as a device on its own address does.
    VantorConfigDialog d(recorder("127.0.0.5", ADDR_MODE_STATIC), nullptr);
    QSignalSpy spy(&d, &VantorConfigDialog::configAccepted);
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalCatcher catcher([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        // The default button is noted before the box is answered, as the box may be gone by the
        // time the checks run.
        defaultButton = box->standardButton(box->defaultButton());
        ModalCatcher::answer(w, QMessageBox::StandardButton(answer));
    });
    d.show();
    sendButton(d)->click();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.caught.size(), 1, 5000);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Duplicate IP Detected!"));
    QCOMPARE(catcher.caught[0].text,
        QStringLiteral("The IP address already exists on the current subnet. Using this address may cause "
                       "network problems. Are you sure you want to use this address?"));
    QCOMPARE(catcher.caught[0].icon, QMessageBox::Warning);
    // With No as the default, pressing Enter by habit does not put a duplicate address on the
    // network.
    QCOMPARE(defaultButton, QMessageBox::No);
    QTRY_COMPARE(spy.count(), accepted);
    // In the "No" row the count is 0 from the start and the check above passes at once. The pause
    // gives a late signal the chance to show itself.
    QTest::qWait(50);
    QCOMPARE(spy.count(), accepted);
    QCOMPARE(d.isVisible(), accepted == 0);
    // The button is usable again after either answer, so the user can change the address and send
    // once more.
    QVERIFY(sendButton(d)->isEnabled());
    QCOMPARE(d.netHostPane()->netHostInfo().ipAddress(), ip("127.0.0.5"));
}

void TestVantorConfigDialog::badEntriesAreNotSent_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("octet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("address number empty") << "address" << 2 << ""
                                          << "Please enter all four numbers of the IP address.";
    QTest::newRow("first number out of range") << "address" << 0 << "240"
                                               << "Please enter a value between 1 and 223, excluding 127.";
    QTest::newRow("mask with a hole") << "mask" << 1 << "0"
                                      << "The subnet mask is not valid.";
}

void TestVantorConfigDialog::badEntriesAreNotSent()
{
    QFETCH(QString, entry);
    QFETCH(int, octet);
    QFETCH(QString, text);
    QFETCH(QString, message);

    // A silent ping lets the corrected entries at the end go out without a question.
    FakePing ping("exit 1");
    const NevDevice device = recorder("127.0.0.5", ADDR_MODE_STATIC);
    VantorConfigDialog d(device, nullptr);
    PelNetHostInfo withMask = device.netHostInfo();
    withMask.setSubnet(ip("255.255.255.0"));
    d.netHostPane()->setNetHostInfo(withMask);
    QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
    d.show();
    Ui_PelNetHostPane* ui = d.netHostPane()->form();
    PelIpEdit* edit = entry == "address" ? ui->ipeIpAddr : ui->ipeSubnet;
    // Set as a program would: no entry check runs before Send.
    edit->findChildren<PelIpOctetEdit*>().at(octet)->setText(text);

    sendButton(d)->click();
    // A probe would run in the background, so it gets time to appear before the test concludes
    // that none was made.
    QTest::qWait(200);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(d.isVisible());
    QVERIFY(sendButton(d)->isEnabled());
    QVERIFY(ping.probed().isEmpty());
    QVERIFY(ui->lblErrorDisplay->isVisible());
    QCOMPARE(ui->lblErrorDisplay->text(), message);

    // Put right, it goes.
    d.netHostPane()->setNetHostInfo(withMask);
    sendButton(d)->click();
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    // The signal carries the settings as the pane holds them, so the mask is the changed one and
    // not the device's.
    QCOMPARE(accepted.first().at(1).value<PelNetHostInfo>(), withMask);
}

void TestVantorConfigDialog::cancelEmitsNothing()
{
    FakePing ping("exit 1");
    VantorConfigDialog d(recorder("127.0.0.5", ADDR_MODE_STATIC), nullptr);
    QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
    // Cancel must be reported as a rejection, once, and must neither probe nor emit the settings.
    QSignalSpy rejected(&d, &QDialog::rejected);
    d.show();
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QTest::qWait(50);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!d.isVisible());
    QVERIFY(ping.probed().isEmpty());
}

void TestVantorConfigDialog::noPingMeansNoReply()
{
    QTemporaryDir empty;
    const QByteArray oldPath = qgetenv("PATH");
    // With an empty directory as the whole PATH, no ping program can be found or started.
    qputenv("PATH", empty.path().toUtf8());
    VantorConfigDialog d(recorder("127.0.0.5", ADDR_MODE_STATIC), nullptr);
    QSignalSpy accepted(&d, &VantorConfigDialog::configAccepted);
    // No handler is needed, as no box is expected; the catcher is there to record one if it
    // appears.
    ModalCatcher catcher;
    d.show();
    sendButton(d)->click();
    // A ping that cannot be run counts as silence, so the settings are still accepted rather than
    // held back.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 5000);
    qputenv("PATH", oldPath);
    // 127.0.0.5 would have answered; without ping nothing is seen.
    QVERIFY(catcher.caught.isEmpty());
}

// The test needs a real QApplication because it shows dialogs, and QTEST_MAIN provides it.
QTEST_MAIN(TestVantorConfigDialog)
#include "tst_vantorconfigdialog.moc"
