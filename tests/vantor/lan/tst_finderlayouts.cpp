// SPDX-License-Identifier: MIT
// The finder on the network layouts engineers have: two interfaces on two
// LANs with the default route through either or none at all, and a second
// address on one interface. Every recorder is listed, named after the
// interface it answered on, and one action brings one answer.

#include "fleet.h"
#include "mainwindow.h"
#include "modalcatcher.h"
#include "recsimrunner.h"
#include "windowtable.h"

#include "nevvantorcontroller.h"
#include "vantorconfigdialog.h"

#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

// The text serves both as the address given to the simulator and as the hash key in
// everyLanInEveryRouteLayout, so it has to come from the same toString() that the replies are
// keyed with.
QString macText(uint8_t n)
{
    return QString::fromStdString(mac(n).toString());
}

QHostAddress offset(const QString& base, int n)
{
    return QHostAddress(QHostAddress(base).toIPv4Address() + quint32(n));
}

QJsonObject recorder(int serial, const QHostAddress& address, uint8_t macByte)
{
    return {{"serial", serial}, {"type", 5}, {"ip", address.toString()}, {"mac", macText(macByte)},
        {"mask", "255.255.0.0"}, {"mode", "static"}, {"port21", "open"}};
}

// False if the program cannot be started, is still running after five seconds, crashes or exits
// with a code other than 0. The list needs at least the program's name, as first() is taken
// unchecked.
bool run(const QStringList& command)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The finder side's default route: through "vlan0", "vlan1" or none ("").
bool setDefaultRoute(const QString& iface)
{
    // The result is ignored because deleting fails when there is no default route, which is how
    // the "no default route" row leaves things. The old route has to go first, or adding the new
    // one would be refused.
    run({"ip", "route", "del", "default"});
    return iface.isEmpty() || run({"ip", "route", "add", "default", "dev", iface});
}

// MAC byte of each recorder, and the address of this computer it must be
// listed with: the interface on its LAN, on its subnet.
struct Expected
{
    uint8_t macByte;
    QString ifaceAddr;
};

} // namespace

// Both simulators are started once and serve every test, while each test makes its own window. The
// layout test compares the interface address of each reply, and the one the configuration dialog
// shows, with m_expected. The action test changes or resets recorders 111 to 113, one per row, so
// that no row depends on what another did to its recorder.
class TestFinderLayouts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyLanInEveryRouteLayout_data();
    void everyLanInEveryRouteLayout();
    void oneAnswerPerAction_data();
    void oneAnswerPerAction();

private:
    QList<Expected> m_expected;
    RecSimRunner m_lan1;
    RecSimRunner m_lan2;
};

void TestFinderLayouts::initTestCase()
{
    VANTOR_REQUIRE_LAN();
    // A skip here, in initTestCase, skips every test of the class.
    if (qEnvironmentVariableIsEmpty("VANTOR_LAN2_SIM_NETNS") || qEnvironmentVariableIsEmpty("VANTOR_ALIAS_ADDR"))
        QSKIP("needs the two-LAN layout with a second address: tools/testnet/isolate --lan --lans 2 --alias");

    const QString lan1 = qEnvironmentVariable("VANTOR_FLEET_BASE");
    const QString alias = qEnvironmentVariable("VANTOR_ALIAS_FLEET_BASE");
    const QString lan2 = qEnvironmentVariable("VANTOR_LAN2_FLEET_BASE");
    m_lan1.addRecorder(recorder(101, offset(lan1, 0), 1));
    // Served by the same simulator as 101 but addressed from the alias base, so it must be listed
    // with the second address of the interface and not the first.
    m_lan1.addRecorder(recorder(102, offset(alias, 0), 2));
    // Ones the actions work on.
    m_lan1.addRecorder(recorder(111, offset(lan1, 10), 11));
    // For 111 to 113 the MAC byte is the serial less 100, which oneAnswerPerAction uses to find
    // them.
    m_lan1.addRecorder(recorder(112, offset(lan1, 11), 12));
    m_lan1.addRecorder(recorder(113, offset(lan1, 12), 13));
    m_lan2.addRecorder(recorder(201, offset(lan2, 0), 3));
    m_lan2.setNamespace(qEnvironmentVariable("VANTOR_LAN2_SIM_NETNS"));
    QVERIFY2(m_lan1.start(), qPrintable(m_lan1.errorString()));
    QVERIFY2(m_lan2.start(), qPrintable(m_lan2.errorString()));

    const QString host1 = RecSimRunner::hostAddress().toString();
    const QString host2 = qEnvironmentVariable("VANTOR_LAN2_HOST_ADDR");
    // One entry for each recorder added above. The layout test also waits for exactly this many
    // devices, so a recorder added there needs an entry here.
    m_expected = {
        {1, host1}, {2, qEnvironmentVariable("VANTOR_ALIAS_ADDR")}, {3, host2}, {11, host1}, {12, host1}, {13, host1}};
}

void TestFinderLayouts::init()
{
    // Runs before every data row, so a route set by the row before does not carry over. The layout
    // test then sets its own.
    QVERIFY(setDefaultRoute(QStringLiteral("vlan0")));
}

void TestFinderLayouts::everyLanInEveryRouteLayout_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("no default route") << QString();
    QTest::newRow("default route via the first LAN") << QStringLiteral("vlan0");
    QTest::newRow("default route via the second LAN") << QStringLiteral("vlan1");
}

void TestFinderLayouts::everyLanInEveryRouteLayout()
{
    QFETCH(QString, route);
    // Set before the controller and the window exist, so that both search under this route.
    QVERIFY(setDefaultRoute(route));

    NevVantorController controller;
    QHash<QString, QString> ifaceOf; // by MAC text, from every reply
    QStringList conflicts;
    // Connected before the enquiry so that no reply is missed. A recorder may answer more than
    // once. The hash keeps only the last interface, so a differing earlier one is noted in
    // conflicts before it is overwritten.
    connect(&controller, &NevVantorController::deviceFound, this, [&](std::shared_ptr<NevDevice> d) {
        const QString key = QString::fromStdString(d->netHostInfo().macAddress().toString());
        const QString iface = QString::fromStdString(d->commsIfaceAddr().toString());
        if (ifaceOf.contains(key) && ifaceOf.value(key) != iface)
            conflicts << key + ": " + ifaceOf.value(key) + " and " + iface;
        ifaceOf.insert(key, iface);
    });
    controller.netEnquire(NevDevice());

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(ifaceOf.size(), m_expected.size(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.tableModel().numDevices(), m_expected.size(), 5000);
    // Both counts can be reached while replies are still arriving. The pause lets a late one,
    // perhaps naming another interface, show up in conflicts.
    QTest::qWait(200);
    QVERIFY2(conflicts.isEmpty(), qPrintable(conflicts.join('\n')));

    QHash<uint8_t, QString> shown;
    // Reads the address label of each configuration dialog and closes it again without accepting.
    // Entries are keyed by the first MAC octet, which has to equal the byte given to mac() for the
    // lookup below. A missing label is stored as text, so the comparison fails readably instead of
    // a null pointer being followed.
    ModalCatcher catcher([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<VantorConfigDialog*>(modal)) {
            const auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblThisCompIp"));
            shown.insert(uint8_t(w.selectedDevice()->netHostInfo().macAddress().octets()[0]),
                label ? label->text() : QStringLiteral("(no label)"));
            dialog->reject();
        }
    });
    for (const Expected& e : qAsConst(m_expected)) {
        const QString key = macText(e.macByte);
        QCOMPARE(ifaceOf.value(key), e.ifaceAddr);
        const auto listed = w.tableModel().device(mac(e.macByte));
        QVERIFY2(listed, qPrintable(key));
        // The row is selected before the click because the catcher files the label under the
        // window's selected device.
        selectRowOfSerial(w, listed->serial());
        child<QPushButton>(w, "btnConfig")->click();
        QTRY_VERIFY(shown.contains(e.macByte));
        QCOMPARE(shown.value(e.macByte), e.ifaceAddr);
    }
}

void TestFinderLayouts::oneAnswerPerAction_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("rejected change") << 111 << "reject"
                                     << "Vantor Error!"
                                     << "The network configuration was rejected by Hydrel HF #111.\n\n"
                                        "Reason: The gateway address was invalid.";
    QTest::newRow("accepted change") << 112 << "accept"
                                     << "Change Accepted"
                                     << "The device's configuration was changed successfully";
    QTest::newRow("reset") << 113 << "reset"
                           << "Device Resetting"
                           << "Hydrel HF #113 is resetting. This may take up to two minutes.";
}

// The first interface holds two addresses: still one request, one box.
void TestFinderLayouts::oneAnswerPerAction()
{
    QFETCH(int, serial);
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // The simulator is told to refuse before the change is sent. Error 3 is the one the expected
    // text words as an invalid gateway.
    if (action == QLatin1String("reject"))
        QVERIFY(m_lan1.command(QStringLiteral("set %1 changeError 3").arg(serial)));
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.tableModel().device(mac(uint8_t(serial - 100))), 5000);
    const auto listed = w.tableModel().device(mac(uint8_t(serial - 100)));
    // Taken once the recorder is listed, so the window's own search is in the baseline and the
    // difference at the end is the action's alone.
    const int before = m_lan1.settledDiscoveryRequests();

    ModalCatcher catcher(&ModalCatcher::confirmReset);
    // The question before a reset is not the device's answer.
    const int asked = action == QLatin1String("reset") ? 1 : 0;
    if (action == QLatin1String("reset")) {
        selectRowOfSerial(w, serial);
        child<QPushButton>(w, "btnReset")->click();
    } else {
        // A changed copy, so that onConfigAccepted gets the listed device and the wanted settings
        // side by side. Calling it directly leaves the dialog out of this test. The accepted
        // change moves 112 to offset 50, clear of offsets 0 and 10 to 12 used on the first LAN.
        PelNetHostInfo wanted = listed->netHostInfo();
        if (action == QLatin1String("reject"))
            wanted.setGateway(ip("1.2.3.4"));
        else
            wanted.setIpAddress(PelIpAddr(offset(qEnvironmentVariable("VANTOR_FLEET_BASE"), 50).toIPv4Address()));
        w.onConfigAccepted(*listed, wanted);
    }
    QTRY_COMPARE_WITH_TIMEOUT(catcher.caught.size(), asked + 1, 5000);
    // The wait above ends as soon as the expected box appears. Counting again after half a second
    // catches a second answer. For a reset two boxes are expected and the answer is caught[1];
    // otherwise there is one, caught[0].
    QTest::qWait(500);
    QCOMPARE(catcher.caught.size(), asked + 1);
    QCOMPARE(catcher.caught[asked].title, title);
    QCOMPARE(catcher.caught[asked].text, text);
    QCOMPARE(m_lan1.discoveryRequests() - before, 1);
}

QTEST_MAIN(TestFinderLayouts)
#include "tst_finderlayouts.moc"
