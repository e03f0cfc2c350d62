// SPDX-License-Identifier: MIT
// The network host pane: loading a device's settings, the entry checks as
// a user types, the switches, and the address search against a stand-in
// ping that answers for chosen addresses.

#include "fakeping.h"
#include "modalcatcher.h"
#include "pelipoctetedit.h"
#include "pelmetatypes.h"
#include "pelnethostpane.h"
#include "ui_pelnethostpane.h"

#include <QHostAddress>
#include <QProgressDialog>
#include <QtTest>

namespace {

PelIpAddr ip(const char* dotted)
{
    return PelIpAddr(QHostAddress(QString::fromLatin1(dotted)).toIPv4Address());
}

// Addresses are compared as text so that a failed QCOMPARE prints them in readable form.
QString dotted(const PelIpAddr& a)
{
    return QString::fromStdString(a.toString());
}

PelNetHostInfo info(const char* address, const char* mask, const char* gateway, const char* dns, PelAddressMode mode)
{
    // The octets are listed last one first: this array is shown as 00:1a:2b:3c:4d:5e, which
    // loadsSettings() checks on the label.
    const uint8_t octets[6] = {0x5e, 0x4d, 0x3c, 0x2b, 0x1a, 0x00};
    return PelNetHostInfo(ip(address), ip(mask), ip(gateway), ip(dns), PelMacAddr(octets), mode);
}

// A shown window with the pane inside it, built anew for each test. The window is the pane's Qt
// parent and deletes it, so a test must not delete either pointer.
struct Pane
{
    QWidget window;
    PelNetHostPane* pane;
    Ui_PelNetHostPane* ui;

    Pane()
    {
        pane = new PelNetHostPane(&window);
        ui = pane->form();
        window.resize(420, 300);
        window.show();
        // Typed keys follow the focus, which needs an active window. Activation may arrive later,
        // so tests that type or click in the window also wait with qWaitForWindowActive() first.
        QApplication::setActiveWindow(&window);
    }

    // findChildren() returns children in the order the parent holds them, so index 0 is the
    // leftmost number only while PelIpEdit creates its octets from left to right.
    PelIpOctetEdit* octet(PelIpEdit* edit, int i) { return edit->findChildren<PelIpOctetEdit*>().at(i); }
};

void typeInto(QWidget* w, const QString& text)
{
    w->setFocus();
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

} // namespace

// The tests share no state: each builds its own Pane, loads settings into it and acts through the
// form's widgets. Most then compare two things, what the widgets show and what netHostInfo() has
// stored, since a refused entry may stand in an editor while the stored value stays as it was.
// Functions ending in _data supply the rows for the test of the same name.
class TestPelNetHostPane : public QObject
{
    Q_OBJECT
private slots:
    void startsUnchecked();
    void loadsSettings_data();
    void loadsSettings();
    void firstOctetSetsMaskOrRefuses_data();
    void firstOctetSetsMaskOrRefuses();
    void emptyFirstOctetIsNotChecked();
    void entriesAreStoredWhenLeft();
    void badSubnetIsRefusedAndKept();
    void refusedEntriesAreNotStored_data();
    void refusedEntriesAreNotStored();
    void gatewayAndDnsSwitches();
    void modeSwitch();
    void suggestTakesFirstSilentFromTheTop();
    void suggestWarnsWhenEveryAddressAnswers();
    void abortStopsAfterCurrentProbe();
};

// Before any settings are loaded neither mode is chosen, which tells an unloaded pane from a DHCP
// or static one.
void TestPelNetHostPane::startsUnchecked()
{
    Pane p;
    QVERIFY(!p.ui->rbModeAuto->isChecked());
    QVERIFY(!p.ui->rbModeManual->isChecked());
    QVERIFY(p.ui->lblErrorDisplay->isHidden());
    QCOMPARE(p.ui->lblErrorDisplay->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    // A palette keeps separate colours for disabled widgets, so setting the active colour alone
    // would let the message lose its red when the pane is disabled.
    QCOMPARE(p.ui->lblErrorDisplay->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::red));
    QVERIFY(p.pane->netHostInfo() == PelNetHostInfo());
    QCOMPARE(p.pane->frameShape(), QFrame::StyledPanel);
}

void TestPelNetHostPane::loadsSettings_data()
{
    QTest::addColumn<PelNetHostInfo>("settings");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("gateway");
    QTest::addColumn<bool>("dns");
    QTest::newRow("static, no gateway, dns")
        << info("10.0.0.5", "255.0.0.0", "0.0.0.0", "10.0.0.1", ADDR_MODE_STATIC) << true << false << true;
    QTest::newRow("dhcp, gateway, no dns")
        << info("192.168.1.10", "255.255.255.0", "192.168.1.1", "0.0.0.0", ADDR_MODE_DHCP) << false << true << false;
}

void TestPelNetHostPane::loadsSettings()
{
    QFETCH(PelNetHostInfo, settings);
    QFETCH(bool, manual);
    QFETCH(bool, gateway);
    QFETCH(bool, dns);

    Pane p;
    p.pane->setNetHostInfo(settings);
    p.pane->setLocalIp(ip("10.77.0.1"));
    // Loading must not alter the settings: filling the editors and setting the switches could
    // otherwise trigger the same handlers as a user's input and write something back.
    QVERIFY(p.pane->netHostInfo() == settings);
    QCOMPARE(p.ui->lblMacAddress->text(), QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(p.ui->lblThisCompIp->text(), QStringLiteral("10.77.0.1"));
    QCOMPARE(p.pane->localIp(), ip("10.77.0.1"));
    QCOMPARE(p.ui->ipeIpAddr->address(), settings.ipAddress());
    QCOMPARE(p.ui->ipeSubnet->address(), settings.subnetMask());

    QCOMPARE(p.ui->rbModeManual->isChecked(), manual);
    QCOMPARE(p.ui->rbModeAuto->isChecked(), !manual);
    // The address details and the suggest button can be used in static mode only.
    QCOMPARE(p.ui->gbIpDetails->isEnabled(), manual);
    QCOMPARE(p.ui->btnSuggest->isEnabled(), manual);

    QCOMPARE(p.ui->cbGatewayEnabled->isChecked(), gateway);
    // isEnabledTo() ignores the group box and what lies above it. In the DHCP row the group box is
    // disabled, so a plain isEnabled() would be false even though the gateway switch is on.
    QCOMPARE(p.ui->ipeGateway->isEnabledTo(p.ui->gbIpDetails), gateway);
    QCOMPARE(p.ui->lblGateway->isEnabledTo(p.ui->gbIpDetails), gateway);
    QCOMPARE(p.ui->ipeGateway->isEmpty(), !gateway);
    if (gateway)
        QCOMPARE(p.ui->ipeGateway->address(), settings.gateway());

    QCOMPARE(p.ui->cbDnsEnabled->isChecked(), dns);
    QCOMPARE(p.ui->ipeDnsServer->isEnabledTo(p.ui->gbIpDetails), dns);
    QCOMPARE(p.ui->lblDns->isEnabledTo(p.ui->gbIpDetails), dns);
    QCOMPARE(p.ui->ipeDnsServer->isEmpty(), !dns);
    if (dns)
        QCOMPARE(p.ui->ipeDnsServer->address(), settings.dns());

    // An unknown mode leaves the radio buttons as they were.
    PelNetHostInfo unknown = settings;
    unknown.setAddressMode(ADDR_MODE_UNKNOWN);
    p.pane->setNetHostInfo(unknown);
    QCOMPARE(p.ui->rbModeManual->isChecked(), manual);
}

void TestPelNetHostPane::firstOctetSetsMaskOrRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mask");
    QTest::newRow("10") << "10"
                        << "255.0.0.0";
    QTest::newRow("126") << "126"
                         << "255.0.0.0";
    QTest::newRow("128") << "128"
                         << "255.255.0.0";
    QTest::newRow("172") << "172"
                         << "255.255.0.0";
    QTest::newRow("192") << "192"
                         << "255.255.255.0";
    QTest::newRow("223") << "223"
                         << "255.255.255.0";
    QTest::newRow("0") << "0" << QString();
    QTest::newRow("127") << "127" << QString();
    QTest::newRow("224") << "224" << QString();
    QTest::newRow("255") << "255" << QString();
}

void TestPelNetHostPane::firstOctetSetsMaskOrRefuses()
{
    QFETCH(QString, typed);
    QFETCH(QString, mask);

    Pane p;
    // The loaded mask is none of the three class masks, so a mask set by the first octet and a
    // mask left alone can be told apart.
    p.pane->setNetHostInfo(info("10.1.2.3", "255.255.255.252", "0.0.0.0", "0.0.0.0", ADDR_MODE_STATIC));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    PelIpOctetEdit* first = p.octet(p.ui->ipeIpAddr, 0);
    // Without this the typed digits would join the "10" already there.
    first->clear();
    typeInto(first, typed);
    // Leave the first octet for the second, by Tab when the digits did not.
    if (QApplication::focusWidget() == first)
        QTest::keyClick(first, Qt::Key_Tab);

    if (!mask.isEmpty()) {
        // An accepted number changes the mask in the editor and in the stored settings at once,
        // before the rest of the address is typed.
        QCOMPARE(dotted(p.ui->ipeSubnet->address()), mask);
        QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), mask);
        QVERIFY(p.ui->lblErrorDisplay->isHidden());
    } else {
        QVERIFY(p.ui->lblErrorDisplay->isVisible());
        QCOMPARE(
            p.ui->lblErrorDisplay->text(), QStringLiteral("Please enter a value between 1 and 223, excluding 127."));
        // The focus may return only after pending events have run, so this waits for it. The
        // refused number comes back selected, so the next digit typed replaces it.
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QCOMPARE(first->selectedText(), typed);
        // A refusal leaves the stored settings whole: neither the mask nor the address takes
        // anything from the refused number.
        QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.255.255.252"));
        QCOMPARE(dotted(p.pane->netHostInfo().ipAddress()), QStringLiteral("10.1.2.3"));
    }
}

// Tab goes from the first octet to the second, so the focus stays inside the address editor. An
// empty number is tolerated there; it is refused once the whole entry is left, as
// refusedEntriesAreNotStored() shows.
void TestPelNetHostPane::emptyFirstOctetIsNotChecked()
{
    Pane p;
    p.pane->setNetHostInfo(info("10.1.2.3", "255.255.255.252", "0.0.0.0", "0.0.0.0", ADDR_MODE_STATIC));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    PelIpOctetEdit* first = p.octet(p.ui->ipeIpAddr, 0);
    first->clear();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(p.ui->lblErrorDisplay->isHidden());
    QCOMPARE(dotted(p.ui->ipeSubnet->address()), QStringLiteral("255.255.255.252"));
}

void TestPelNetHostPane::entriesAreStoredWhenLeft()
{
    Pane p;
    p.pane->setNetHostInfo(info("10.1.2.3", "255.0.0.0", "10.0.0.1", "10.0.0.2", ADDR_MODE_STATIC));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));

    // Retype the whole address; the last octet's third digit finishes it.
    p.ui->ipeIpAddr->clear();
    typeInto(p.octet(p.ui->ipeIpAddr, 0), QStringLiteral("172.16.5.200"));
    QCOMPARE(dotted(p.pane->netHostInfo().ipAddress()), QStringLiteral("172.16.5.200"));
    QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.255.0.0"));

    p.ui->ipeGateway->clear();
    // The last number has one digit, so the trailing space is what finishes the entry and has it
    // stored.
    typeInto(p.octet(p.ui->ipeGateway, 0), QStringLiteral("172.16.0.1 "));
    QCOMPARE(dotted(p.pane->netHostInfo().gateway()), QStringLiteral("172.16.0.1"));

    p.ui->ipeDnsServer->clear();
    typeInto(p.octet(p.ui->ipeDnsServer, 0), QStringLiteral("172.16.0.2 "));
    QCOMPARE(dotted(p.pane->netHostInfo().dns()), QStringLiteral("172.16.0.2"));

    p.ui->ipeSubnet->clear();
    // The mask is typed after the address on purpose: typing the address's first octet sets a
    // class mask, which would overwrite this 255.255.254.0.
    typeInto(p.octet(p.ui->ipeSubnet, 0), QStringLiteral("255.255.254.0 "));
    QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.255.254.0"));
    QVERIFY(p.ui->lblErrorDisplay->isHidden());
    // A check that finds nothing wrong resets the text as well as hiding the label, so no old
    // message lingers in it.
    QCOMPARE(p.ui->lblErrorDisplay->text(), QStringLiteral("No error."));
}

void TestPelNetHostPane::badSubnetIsRefusedAndKept()
{
    Pane p;
    p.pane->setNetHostInfo(info("10.1.2.3", "255.0.0.0", "0.0.0.0", "0.0.0.0", ADDR_MODE_STATIC));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    p.ui->ipeSubnet->clear();
    typeInto(p.octet(p.ui->ipeSubnet, 0), QStringLiteral("255.0.255.0 "));
    QVERIFY(p.ui->lblErrorDisplay->isVisible());
    QCOMPARE(p.ui->lblErrorDisplay->text(), QStringLiteral("The subnet mask is not valid."));
    QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.0.0.0"));

    // The next entry check starts by clearing the message.
    p.ui->ipeSubnet->clear();
    typeInto(p.octet(p.ui->ipeSubnet, 0), QStringLiteral("255.255.0.0 "));
    QVERIFY(p.ui->lblErrorDisplay->isHidden());
    QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.255.0.0"));

    // All ones and all zeros, typed as a user would.
    p.ui->ipeSubnet->clear();
    typeInto(p.octet(p.ui->ipeSubnet, 0), QStringLiteral("255.255.255.255"));
    QCOMPARE(p.ui->lblErrorDisplay->text(), QStringLiteral("The subnet mask is not valid."));
    QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.255.0.0"));
}

void TestPelNetHostPane::refusedEntriesAreNotStored_data()
{
    // The entry names one of the four editors, and the octet is the number in it that is emptied
    // and then retyped. An empty text leaves that number blank.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("octet");
    QTest::addColumn<QString>("typed");
    // Leave the entry for another widget, or ask the pane as Send does.
    QTest::addColumn<bool>("leave");
    QTest::addColumn<QString>("message");
    const QString firstRule = QStringLiteral("Please enter a value between 1 and 223, excluding 127.");
    QTest::newRow("address number empty")
        << "address" << 3 << "" << false << "Please enter all four numbers of the IP address.";
    // "<Back>" is not typed as text; the test turns it into a Backspace in the emptied first
    // octet, which leaves the entry by its front end.
    QTest::newRow("address number empty, entry left backwards")
        << "address" << 0 << "<Back>" << true << "Please enter all four numbers of the IP address.";
    QTest::newRow("first number zero, entry left") << "address" << 0 << "0" << true << firstRule;
    QTest::newRow("first number zero") << "address" << 0 << "0" << false << firstRule;
    QTest::newRow("first number loopback, entry left") << "address" << 0 << "127" << true << firstRule;
    QTest::newRow("first number multicast") << "address" << 0 << "224" << false << firstRule;
    QTest::newRow("mask number empty") << "mask" << 1 << "" << false
                                       << "Please enter all four numbers of the subnet mask.";
    QTest::newRow("mask with a hole") << "mask" << 2 << "255" << false << "The subnet mask is not valid.";
    QTest::newRow("gateway number empty")
        << "gateway" << 2 << "" << false << "Please enter all four numbers of the gateway address.";
    QTest::newRow("DNS server number empty")
        << "dns" << 0 << "" << false << "Please enter all four numbers of the DNS server address.";
}

void TestPelNetHostPane::refusedEntriesAreNotStored()
{
    QFETCH(QString, entry);
    QFETCH(int, octet);
    QFETCH(QString, typed);
    QFETCH(bool, leave);
    QFETCH(QString, message);

    Pane p;
    // All four entries start out valid, so the one octet changed below is the only cause of a
    // refusal. The entryProblem() check that follows confirms it.
    const PelNetHostInfo before = info("10.1.2.3", "255.0.0.0", "10.0.0.1", "10.0.0.2", ADDR_MODE_STATIC);
    p.pane->setNetHostInfo(before);
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QVERIFY(p.pane->entryProblem().isEmpty());
    PelIpEdit* edit = entry == "address" ? p.ui->ipeIpAddr
        : entry == "mask"                ? p.ui->ipeSubnet
        : entry == "gateway"             ? p.ui->ipeGateway
                                         : p.ui->ipeDnsServer;
    PelIpOctetEdit* field = p.octet(edit, octet);
    // Select and delete empties this octet alone; the other three keep their loaded numbers, so
    // the entry is incomplete rather than blank.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    if (typed == "<Back>")
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, typed);
    if (leave) {
        // Focus goes to a widget outside the editor.
        if (edit->isAncestorOf(QApplication::focusWidget()))
            p.ui->cbDnsEnabled->setFocus();
        QVERIFY(p.ui->lblErrorDisplay->isVisible());
        QCOMPARE(p.ui->lblErrorDisplay->text(), message);
    } else {
        // entryProblem() hands the message to its caller, while checkEntries() returns false and
        // also puts the message on the label.
        QCOMPARE(p.pane->entryProblem(), message);
        QVERIFY(!p.pane->checkEntries());
        QVERIFY(p.ui->lblErrorDisplay->isVisible());
        QCOMPARE(p.ui->lblErrorDisplay->text(), message);
    }
    // The whole record is compared, so a refused first number must not have changed the mask on
    // its way either.
    QCOMPARE(p.pane->netHostInfo(), before);

    // Put right, the entries are taken as shown.
    p.pane->setNetHostInfo(before);
    QVERIFY(p.pane->checkEntries());
    QVERIFY(p.ui->lblErrorDisplay->isHidden());
    QCOMPARE(p.pane->netHostInfo(), before);
}

void TestPelNetHostPane::gatewayAndDnsSwitches()
{
    Pane p;
    p.pane->setNetHostInfo(info("10.1.2.3", "255.0.0.0", "10.0.0.1", "10.0.0.2", ADDR_MODE_STATIC));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));

    // Switching off does three things: it empties the editor, disables it with its label, and
    // stores a gateway of zero at once.
    QTest::mouseClick(p.ui->cbGatewayEnabled, Qt::LeftButton);
    QVERIFY(!p.ui->cbGatewayEnabled->isChecked());
    QVERIFY(p.ui->ipeGateway->isEmpty());
    QVERIFY(!p.ui->ipeGateway->isEnabled());
    QVERIFY(!p.ui->lblGateway->isEnabled());
    QCOMPARE(p.pane->netHostInfo().gateway(), PelIpAddr(0u));
    QTest::mouseClick(p.ui->cbGatewayEnabled, Qt::LeftButton);
    QVERIFY(p.ui->ipeGateway->isEnabled());
    QVERIFY(p.ui->lblGateway->isEnabled());
    // Nothing is stored until the editor is left.
    QCOMPARE(p.pane->netHostInfo().gateway(), PelIpAddr(0u));
    typeInto(p.octet(p.ui->ipeGateway, 0), QStringLiteral("10.0.0.9 "));
    QCOMPARE(dotted(p.pane->netHostInfo().gateway()), QStringLiteral("10.0.0.9"));

    QTest::mouseClick(p.ui->cbDnsEnabled, Qt::LeftButton);
    QVERIFY(p.ui->ipeDnsServer->isEmpty());
    QVERIFY(!p.ui->ipeDnsServer->isEnabled());
    QVERIFY(!p.ui->lblDns->isEnabled());
    QCOMPARE(p.pane->netHostInfo().dns(), PelIpAddr(0u));
    QTest::mouseClick(p.ui->cbDnsEnabled, Qt::LeftButton);
    QVERIFY(p.ui->ipeDnsServer->isEnabled());
    QCOMPARE(p.pane->netHostInfo().dns(), PelIpAddr(0u));
    // The DNS switch must leave the gateway typed before it alone.
    QCOMPARE(dotted(p.pane->netHostInfo().gateway()), QStringLiteral("10.0.0.9"));
}

void TestPelNetHostPane::modeSwitch()
{
    Pane p;
    // The pane starts in DHCP mode so that the first click really changes something: clicking a
    // radio button that is already checked switches nothing.
    p.pane->setNetHostInfo(info("10.1.2.3", "255.0.0.0", "0.0.0.0", "0.0.0.0", ADDR_MODE_DHCP));
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QVERIFY(!p.ui->gbIpDetails->isEnabled());

    QTest::mouseClick(p.ui->rbModeManual, Qt::LeftButton);
    QCOMPARE(p.pane->netHostInfo().addressMode(), ADDR_MODE_STATIC);
    QVERIFY(p.ui->gbIpDetails->isEnabled());
    QVERIFY(p.ui->btnSuggest->isEnabled());

    QTest::mouseClick(p.ui->rbModeAuto, Qt::LeftButton);
    QCOMPARE(p.pane->netHostInfo().addressMode(), ADDR_MODE_DHCP);
    QVERIFY(!p.ui->gbIpDetails->isEnabled());
    QVERIFY(!p.ui->btnSuggest->isEnabled());
    // The settings themselves are kept for when static comes back.
    QCOMPARE(dotted(p.pane->netHostInfo().ipAddress()), QStringLiteral("10.1.2.3"));
}

void TestPelNetHostPane::suggestTakesFirstSilentFromTheTop()
{
    // .252 and .251 answer; .250 is free. .254 is this computer and .253 the
    // device itself: neither is probed.
    // Each probe takes a while, as a real one does: the progress dialog is
    // up long enough for the catcher's next look, however fast the machine.
    FakePing ping("sleep 0.05; case \"$addr\" in 192.168.1.252|192.168.1.251) exit 0;; esac; exit 1");
    Pane p;
    // The loaded mask is wider than the class mask for 192, so the test can see the search replace
    // it with 255.255.255.0.
    p.pane->setNetHostInfo(info("192.168.1.253", "255.255.0.0", "192.168.1.1", "0.0.0.0", ADDR_MODE_STATIC));
    p.pane->setLocalIp(ip("192.168.1.254"));
    // The empty handler leaves the progress dialog running and merely has it recorded. The catcher
    // must exist before the click, since the click returns only when the search is over.
    ModalCatcher catcher([](QWidget*) {});
    QTest::mouseClick(p.ui->btnSuggest, Qt::LeftButton);

    // The order shows the path downwards: .254 and .253 are skipped, .252 and .251 answer, and
    // .250 is silent, so the search stops there and takes it.
    QCOMPARE(ping.probed(), (QStringList {"192.168.1.252", "192.168.1.251", "192.168.1.250"}));
    QCOMPARE(dotted(p.pane->netHostInfo().ipAddress()), QStringLiteral("192.168.1.250"));
    QCOMPARE(dotted(p.pane->netHostInfo().subnetMask()), QStringLiteral("255.255.255.0"));
    QCOMPARE(dotted(p.ui->ipeIpAddr->address()), QStringLiteral("192.168.1.250"));
    QCOMPARE(dotted(p.ui->ipeSubnet->address()), QStringLiteral("255.255.255.0"));
    QCOMPARE(dotted(p.pane->netHostInfo().gateway()), QStringLiteral("192.168.1.1"));
    QCOMPARE(p.pane->netHostInfo().addressMode(), ADDR_MODE_STATIC);
    // The progress dialog was shown, and no warning.
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].className, QStringLiteral("QProgressDialog"));
}

void TestPelNetHostPane::suggestWarnsWhenEveryAddressAnswers()
{
    FakePing ping("exit 0");
    Pane p;
    p.pane->setNetHostInfo(info("10.20.30.40", "255.0.0.0", "0.0.0.0", "0.0.0.0", ADDR_MODE_STATIC));
    p.pane->setLocalIp(ip("10.20.30.100"));
    // The warning is modal and would hold up the click below for good if nobody answered it. The
    // progress dialog is left alone so that the search runs to its end.
    ModalCatcher catcher([](QWidget* w) {
        if (qobject_cast<QMessageBox*>(w))
            ModalCatcher::answer(w, QMessageBox::Ok);
    });
    QTest::mouseClick(p.ui->btnSuggest, Qt::LeftButton);

    const QStringList probed = ping.probed();
    // .254 down to .1, without the device's address and this computer's.
    QCOMPARE(probed.size(), 252);
    QCOMPARE(probed.first(), QStringLiteral("10.20.30.254"));
    QCOMPARE(probed.last(), QStringLiteral("10.20.30.1"));
    QVERIFY(!probed.contains(QStringLiteral("10.20.30.40")));
    QVERIFY(!probed.contains(QStringLiteral("10.20.30.100")));
    // The progress dialog may have been caught earlier, so the warning is looked for at the end of
    // the list.
    QCOMPARE(catcher.caught.last().title, QStringLiteral("No address!"));
    QCOMPARE(catcher.caught.last().text, QStringLiteral("No available addresses were found on the current subnet."));
    QCOMPARE(catcher.caught.last().icon, QMessageBox::Warning);
    QCOMPARE(dotted(p.pane->netHostInfo().ipAddress()), QStringLiteral("10.20.30.40"));
}

void TestPelNetHostPane::abortStopsAfterCurrentProbe()
{
    // At a tenth of a second for each probe, all 252 would take some 25 seconds, which leaves
    // ample time to abort in the middle.
    FakePing ping("sleep 0.1; exit 0");
    Pane p;
    p.pane->setNetHostInfo(info("10.20.30.40", "255.0.0.0", "0.0.0.0", "0.0.0.0", ADDR_MODE_STATIC));
    p.pane->setLocalIp(ip("10.20.30.100"));
    // The search may delete its dialog when it ends. The QPointer then turns null instead of
    // dangling.
    QPointer<QProgressDialog> progress;
    int probedAtAbort = -1;
    ModalCatcher catcher([&](QWidget* w) {
        if (auto* pd = qobject_cast<QProgressDialog*>(w)) {
            progress = pd;
            QCOMPARE(pd->labelText(), QStringLiteral("Searching for address..."));
            // The maximum counts the whole range from .254 to .1, including the two addresses that
            // are skipped.
            QCOMPARE(pd->maximum(), 254);
            // Let a few probes run, however long each takes, then press "Abort".
            auto* watch = new QTimer(pd);
            // The timer is a child of the dialog, and the dialog is the connection's context, so
            // neither can outlive it and touch a deleted dialog.
            QObject::connect(watch, &QTimer::timeout, pd, [&, pd, watch] {
                if (ping.probed().size() < 3)
                    return;
                // The watch stops before the click, so it cannot fire again and press the button
                // twice. The count is taken just before the click for the comparison at the end.
                watch->stop();
                probedAtAbort = ping.probed().size();
                auto* abort = pd->findChild<QPushButton*>();
                QCOMPARE(abort->text(), QStringLiteral("Abort"));
                abort->click();
            });
            watch->start(10);
        }
    });
    QTest::mouseClick(p.ui->btnSuggest, Qt::LeftButton);

    // The probe under way when "Abort" came may still be sent, no other.
    const int probes = ping.probed().size();
    QVERIFY2(probedAtAbort >= 3 && probes - probedAtAbort <= 1,
        qPrintable(QStringLiteral("%1 probed, %2 when aborted").arg(probes).arg(probedAtAbort)));
    // No warning, address unchanged, and no further probe once it returned.
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(dotted(p.pane->netHostInfo().ipAddress()), QStringLiteral("10.20.30.40"));
    // This is time for about three more probes, so a search still running in the background would
    // show in the count.
    QTest::qWait(300);
    QCOMPARE(ping.probed().size(), probes);
    QVERIFY(progress.isNull() || !progress->isVisible());
}

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPelNetHostPane)
#include "tst_pelnethostpane.moc"
