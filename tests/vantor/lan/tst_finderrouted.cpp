// SPDX-License-Identifier: MIT
// The finder window and recorders behind a router (the second LAN made a
// routed site): they are listed only through the targets typed beside
// Refresh, the targets are checked as typed and kept for the next run, and
// a routed recorder is configured and reset at its own address, which is
// all that reaches it.

#include "fleet.h"
#include "mainwindow.h"
#include "modalcatcher.h"
#include "recsimrunner.h"
#include "routedsite.h"
#include "scratchsettings.h"
#include "windowtable.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

QString routedIp(int n)
{
    return QHostAddress(QHostAddress(RoutedSite::firstAddress()).toIPv4Address() + quint32(n)).toString();
}

// The routed site's first addresses, as typed: "10.78.1.0/24".
QString routedNetwork()
{
    return RoutedSite::firstAddress().section(QLatin1Char('.'), 0, 2) + QStringLiteral(".0/24");
}

QJsonObject recorder(int serial, const QString& address, uint8_t macByte, QJsonObject extra = {})
{
    QJsonObject r {{"serial", serial}, {"type", 5}, {"ip", address},
        {"mac", QString::fromStdString(mac(macByte).toString())}, {"mask", "255.255.0.0"}, {"mode", "static"},
        {"port21", "closed"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

QSet<int> listedSerials(MainWindow& w)
{
    const QList<int> shown = shownSerials(w);
    return QSet<int>(shown.begin(), shown.end());
}

void typeTargets(MainWindow& w, const QString& text)
{
    auto* field = child<QLineEdit>(w, "editTargets");
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The recorder at the address asked directly, listed, checked and
// selected; null if it never was.
std::shared_ptr<NevDevice> listAndSelect(MainWindow& w, const QString& address, int serial)
{
    typeTargets(w, address);
    child<QPushButton>(w, "btnRefresh")->click();
    if (!QTest::qWaitFor([&] { return listedSerials(w).contains(serial); }, 10000))
        return nullptr;
    auto listed = w.tableModel().device(uint16_t(serial), DEV_HYDREL_HF);
    if (!QTest::qWaitFor([&] { return listed->netStat() != NetStatusUnknown; }, 10000))
        return nullptr;
    selectRowOfSerial(w, serial);
    return listed;
}

} // namespace

class TestFinderRouted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void routedListedOnlyWithTargets_data();
    void routedListedOnlyWithTargets();
    void badTargetsSaidAtOnceAndNotSent_data();
    void badTargetsSaidAtOnceAndNotSent();
    void targetsKeptForTheNextRun();
    void routedRecorderReadAgainAndGivenAnAddressOfItsSubnet();
    void routedRecorderConfiguredAndResetAtItsAddress();

private:
    // Refreshes and waits until the rows are the ones expected and the
    // search's broadcast sockets have closed, by when nothing more can come.
    void refreshExpecting(MainWindow& w, const QSet<int>& expected);

    RecSimRunner m_local;
    RecSimRunner m_routed;
    const QSet<int> m_localSerials {101, 102};
};

void TestFinderRouted::initTestCase()
{
    VANTOR_REQUIRE_LAN();
    QVERIFY(useScratchSettings("tst_finderrouted"));

    m_local.addRecorder(recorder(101, RecSimRunner::fleetAddress(0).toString(), 1));
    m_local.addRecorder(recorder(102, RecSimRunner::fleetAddress(1).toString(), 2));
    QVERIFY2(m_local.start(), qPrintable(m_local.errorString()));
    m_routed.setNamespace(RoutedSite::simNamespace());
    m_routed.addRecorder(recorder(500, routedIp(0), 50));
    m_routed.addRecorder(recorder(501, routedIp(1), 51));
    // Back soon after a reset, and given an address nobody answers on.
    m_routed.addRecorder(recorder(520, routedIp(19), 52, {{"resetSilenceMs", 300}}));
    QVERIFY2(m_routed.start(), qPrintable(m_routed.errorString()));
    QString error;
    QVERIFY2(RoutedSite::make(&error), qPrintable(error));
}

void TestFinderRouted::init()
{
    QSettings().clear();
}

void TestFinderRouted::refreshExpecting(MainWindow& w, const QSet<int>& expected)
{
    // A search's sockets close once quiet this long.
    w.controller().setTimeoutPeriod(1000);
    QSignalSpy closed(&w.controller(), &NevVantorController::timeout);
    child<QPushButton>(w, "btnRefresh")->click();
    QTRY_COMPARE_WITH_TIMEOUT(listedSerials(w), expected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() >= 1, 20000);
    QCOMPARE(listedSerials(w), expected);
}

void TestFinderRouted::routedListedOnlyWithTargets_data()
{
    QTest::addColumn<QString>("targets");
    QTest::addColumn<QList<int>>("routed");
    QTest::newRow("none") << QString() << QList<int> {};
    QTest::newRow("an address") << routedIp(0) << QList<int> {500};
    QTest::newRow("two addresses") << routedIp(0) + ", " + routedIp(1) << QList<int> {500, 501};
    QTest::newRow("a network") << routedNetwork() << QList<int> {500, 501, 520};
}

// Only what the targets name is listed from the routed site; each of its
// rows names the address the route sends from as its interface (the link
// to the site has none of ours) and is not called a device in the wrong
// subnet.
void TestFinderRouted::routedListedOnlyWithTargets()
{
    QFETCH(QString, targets);
    QFETCH(QList<int>, routed);
    MainWindow w;
    typeTargets(w, targets);
    QVERIFY(child<QLabel>(w, "lblTargetError")->isHidden());
    QSet<int> expected = m_localSerials;
    for (int serial : routed)
        expected.insert(serial);
    refreshExpecting(w, expected);

    const PelIpAddr host(RecSimRunner::hostAddress().toIPv4Address());
    for (int serial : expected) {
        const auto device = w.tableModel().device(uint16_t(serial), DEV_HYDREL_HF);
        QVERIFY(device);
        QCOMPARE(device->isRouted(), serial >= 500);
        QCOMPARE(device->commsIfaceAddr(), host);
    }
    if (routed.isEmpty())
        return;
    // Port 21 is shut on every recorder here.
    const auto first = w.tableModel().device(uint16_t(routed.first()), DEV_HYDREL_HF);
    QTRY_COMPARE_WITH_TIMEOUT(int(first->netStat()), int(NetStatusUnreachable), 10000);
    const VantorTableModel& m = w.tableModel();
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.deviceAtIndex(m.index(r, 0))->serial() != routed.first())
            continue;
        const QString tip = m.index(r, VantorTableModel::ColIpAddress).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith("Unreachable: port 21 of " + routedIp(routed.first() - 500)), qPrintable(tip));
    }
}

void TestFinderRouted::badTargetsSaidAtOnceAndNotSent_data()
{
    QTest::addColumn<QString>("targets");
    QTest::addColumn<QString>("said");
    QTest::newRow("short form") << "10.78"
                                << "\"10.78\" is not an IPv4 address or network";
    QTest::newRow("larger than a /16") << "10.0.0.0/8"
                                       << "\"10.0.0.0/8\" is larger than a /16 network";
    QTest::newRow("one good, one with host bits") << routedIp(0) + " 10.78.1.1/24"
                                                  << "\"10.78.1.1/24\" has host bits set; the network is 10.78.1.0/24";
}

// A bad target is said beside the field as it is typed, before any
// Refresh; nothing of the field is asked until it is corrected.
void TestFinderRouted::badTargetsSaidAtOnceAndNotSent()
{
    QFETCH(QString, targets);
    QFETCH(QString, said);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    typeTargets(w, targets);
    auto* error = child<QLabel>(w, "lblTargetError");
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains(said), qPrintable(error->text()));
    refreshExpecting(w, m_localSerials);

    typeTargets(w, routedIp(1));
    QVERIFY(error->isHidden());
    QTest::keyClick(child<QLineEdit>(w, "editTargets"), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(listedSerials(w), m_localSerials + QSet<int> {501}, 10000);
}

// The targets last asked are the next run's; a value typed and never
// asked (here a bad one) is not.
void TestFinderRouted::targetsKeptForTheNextRun()
{
    {
        MainWindow first;
        typeTargets(first, routedIp(0));
        QTest::keyClick(child<QLineEdit>(first, "editTargets"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(listedSerials(first).contains(500), 10000);
    }
    {
        MainWindow next;
        QCOMPARE(child<QLineEdit>(next, "editTargets")->text(), routedIp(0));
        // Asked at start, as the broadcast is.
        QTRY_COMPARE_WITH_TIMEOUT(listedSerials(next), m_localSerials + QSet<int> {500}, 10000);
        typeTargets(next, "10.78.1.0/8");
        QTest::keyClick(child<QLineEdit>(next, "editTargets"), Qt::Key_Return);
    }
    MainWindow third;
    QCOMPARE(child<QLineEdit>(third, "editTargets")->text(), routedIp(0));
}

// In the configuration dialog, Refresh reads a routed recorder's settings
// at its address and Suggest looks for a free address in its subnet, where
// the route leads, not in ours.
void TestFinderRouted::routedRecorderReadAgainAndGivenAnAddressOfItsSubnet()
{
    MainWindow w;
    const auto listed = listAndSelect(w, routedIp(1), 501);
    QVERIFY(listed);

    QString readAgain;
    PelNetHostInfo suggested;
    ModalCatcher catcher([&](QWidget* m) {
        auto* dialog = qobject_cast<VantorConfigDialog*>(m);
        // The search's progress box stays up while it runs.
        if (!dialog)
            return;
        const auto closed = qScopeGuard([dialog] { dialog->reject(); });
        PelNetHostPane* pane = dialog->netHostPane();
        PelNetHostInfo edited = pane->netHostInfo();
        edited.setIpAddress(PelIpAddr(QHostAddress(routedIp(99)).toIPv4Address()));
        pane->setNetHostInfo(edited);
        pane->onRefreshClicked();
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(pane->netHostInfo().ipAddress().toString()), routedIp(1), 5000);
        readAgain = QString::fromStdString(pane->netHostInfo().ipAddress().toString());
        pane->onSuggestClicked();
        suggested = pane->netHostInfo();
    });
    child<QPushButton>(w, "btnConfig")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!catcher.caught.isEmpty(), 5000);
    QCOMPARE(readAgain, routedIp(1));
    const quint32 site = QHostAddress(RoutedSite::firstAddress()).toIPv4Address() & 0xffff0000u;
    QCOMPARE(suggested.subnetMask().toInt(), 0xffff0000u);
    QVERIFY2((suggested.ipAddress().toInt() & 0xffff0000u) == site,
        qPrintable(QString::fromStdString(suggested.ipAddress().toString())));
    QVERIFY(suggested.ipAddress() != listed->netHostInfo().ipAddress());
}

// No broadcast reaches the routed site, so the change and the reset of one
// of its recorders succeed only if they went to its address.
void TestFinderRouted::routedRecorderConfiguredAndResetAtItsAddress()
{
    MainWindow w;
    const auto listed = listAndSelect(w, routedIp(19), 520);
    QVERIFY(listed);

    const QString moved = routedIp(59);
    QStringList boxes;
    ModalCatcher catcher([&](QWidget* m) {
        if (auto* dialog = qobject_cast<VantorConfigDialog*>(m)) {
            sendWithAddress(dialog, PelIpAddr(QHostAddress(moved).toIPv4Address()));
        } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
            boxes << box->windowTitle() + ": " + box->text();
            ModalCatcher::confirmReset(box);
        }
    });
    child<QPushButton>(w, "btnConfig")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
    QCOMPARE(boxes.first(), QStringLiteral("Change Accepted: The device's configuration was changed successfully"));
    QCOMPARE(QString::fromStdString(listed->netHostInfo().ipAddress().toString()), moved);
    QVERIFY(listed->isRouted());
    QString answer;
    QVERIFY(m_routed.command("list", &answer));
    bool kept = false;
    for (const QString& line : answer.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject r = QJsonDocument::fromJson(line.toUtf8()).object();
        kept = kept || (r.value("serial").toInt() == 520 && r.value("ip").toString() == moved);
    }
    QVERIFY2(kept, qPrintable(answer));

    // Reset at the new address.
    QTRY_VERIFY_WITH_TIMEOUT(listed->netStat() != NetStatusUnknown, 10000);
    selectRowOfSerial(w, 520);
    QVERIFY(child<QPushButton>(w, "btnReset")->isEnabled());
    child<QPushButton>(w, "btnReset")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 3, 10000);
    QVERIFY2(boxes[1].startsWith("Reset Device?: Reset Hydrel HF #520?"), qPrintable(boxes[1]));
    QCOMPARE(
        boxes[2], QStringLiteral("Device Resetting: Hydrel HF #520 is resetting. This may take up to two minutes."));
}

QTEST_MAIN(TestFinderRouted)
#include "tst_finderrouted.moc"
