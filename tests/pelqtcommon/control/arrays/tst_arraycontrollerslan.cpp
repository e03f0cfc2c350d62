// SPDX-License-Identifier: MIT
// The hub and virtual array controllers on the finder side of the private
// LAN, simulated hubs and recorders on the other: real discovery, HTTP and
// command and stream connections.

#include "recsimrunner.h"
#include "stdoutcapture.h"

#include "nevvantorcontroller.h"
#include "pelarraycontroller.h"
#include "pelmetatypes.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// Addresses come from the fleet by index: 0 is hub 77, 1 and 2 are its units 101 and 102, and 3 is
// recorder 300.
QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

// The same address as a host-order integer, the form in which the checks compare
// netHostInfo().ipAddress().toInt().
uint32_t fleetIpValue(int n)
{
    return RecSimRunner::fleetAddress(n).toIPv4Address();
}

// Keeps the order of the device list, so comparing the result checks channel order as well as
// membership.
QList<int> serialsOf(const PelArrayController& c)
{
    QList<int> out;
    for (const auto& d : c.deviceList())
        out << d->serial();
    return out;
}

// A unit that the hub has listed but that has not answered yet still has address 0. The isEmpty()
// test matters because std::all_of is true for an empty range, so a controller without any list
// would otherwise count as ready.
bool everyUnitHasAddress(const PelArrayController& c)
{
    const auto units = c.deviceList();
    return !units.isEmpty() && std::all_of(units.begin(), units.end(), [](const auto& d) {
        return d->netHostInfo().ipAddress().toInt() != 0;
    });
}

} // namespace

// One simulator serves every test, while each test builds its own PelArrayController and loads hub
// 77 first. A test that changes the hub relies on init() to undo status and body, and must put
// back the unit list itself.
class tst_ArrayControllersLan : public QObject
{
    Q_OBJECT

private:
    RecSimRunner sim;

    // Finds hub 77 and waits until both its units have answered.
    bool loadHub(PelArrayController& c)
    {
        // The list size comes from the hub's HTTP answer and the addresses from the units'
        // discovery replies, so both conditions are needed to know that the two steps are over.
        c.updateInfo();
        return QTest::qWaitFor([&] { return c.deviceList().size() == 2 && everyUnitHasAddress(c); }, 10000);
    }

    // Asks for the hub again and waits until its settings answer is handled.
    bool reloadHub(PelArrayController& c)
    {
        auto* nam = c.findChild<QNetworkAccessManager*>();
        if (!nam)
            return false;
        // The spy has to exist before updateInfo() so that it sees the answer to this request.
        QSignalSpy finished(nam, &QNetworkAccessManager::finished);
        c.updateInfo();
        return finished.wait(10000);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all tests of the class, so none of them runs without the
        // LAN.
        if (!RecSimRunner::lanAvailable())
            QSKIP("needs the private LAN (declared LAN in CMake)");
        registerPelMetaTypes();
        qRegisterMetaType<QNetworkReply*>();
        // Requests must go straight to the simulated hub and not through a proxy configured on the
        // machine.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // Hub 77 lists 101 and 102. Recorder 300 is on the LAN but in no list, so it can serve as
        // a lone recorder and later as a new unit.
        sim.addRecorder({{"serial", 77}, {"type", 8}, {"ip", fleetIp(0)}, {"units", QJsonArray {101, 102}}});
        sim.addRecorder({{"serial", 101}, {"type", 5}, {"ip", fleetIp(1)}});
        sim.addRecorder({{"serial", 102}, {"type", 5}, {"ip", fleetIp(2)}});
        sim.addRecorder({{"serial", 300}, {"type", 5}, {"ip", fleetIp(3)}});
        QVERIFY2(sim.start(), qPrintable(sim.errorString() + sim.log()));
    }

    // Runs before each test and each data row. Without it the 500 status or the canned body of one
    // row would make the next loadHub() fail.
    void init()
    {
        QVERIFY(sim.command("set 77 hubStatus 200"));
        QVERIFY(sim.command("set 77 hubBody null"));
    }

    void hubUnitsBecomeChannels()
    {
        PelArrayController c("77");
        QSignalSpy hub(&c, &PelArrayController::hciInfo);
        QSignalSpy updated(&c, &PelArrayController::deviceListUpdated);
        QVERIFY2(loadHub(c), qPrintable(sim.log()));

        QCOMPARE(hub.count(), 1);
        QCOMPARE(c.hub()->devType(), DEV_BASE_CONTROLLER);
        QCOMPARE(c.hub()->netHostInfo().ipAddress().toInt(), fleetIpValue(0));
        QCOMPARE(serialsOf(c), (QList<int> {101, 102}));
        // Channels count from 1 in list order, so channel 1 is unit 101 and channel 3 does not
        // exist.
        QCOMPARE(c.channelDevice(1)->netHostInfo().ipAddress().toInt(), fleetIpValue(1));
        QCOMPARE(c.channelDevice(2)->netHostInfo().ipAddress().toInt(), fleetIpValue(2));
        QCOMPARE(c.channelDevice(2)->devType(), DEV_HYDREL_HF);
        QVERIFY(!c.channelDevice(3));
        // One update for each of the two unit replies.
        QCOMPARE(updated.count(), 2);

        // The units answer again, through a discovery of the test's own: the
        // controller has nothing new to say.
        NevVantorController other;
        // Connected before the spy below: direct connections run in connection order, so a reply
        // the spy has counted has already passed through the controller.
        connect(&other, &NevVantorController::deviceFound, &c, &PelArrayController::handleDeviceFound);
        QSignalSpy otherFound(&other, &NevVantorController::deviceFound);
        for (uint16_t unit : {101, 102})
            other.netEnquire(NevDevice(unit, DEV_NONE, PelNetHostInfo()));
        QVERIFY(QTest::qWaitFor([&] { return otherFound.count() >= 2; }, 5000));
        QCOMPARE(updated.count(), 2);
    }

    void singleRecorderInPlaceOfHub()
    {
        PelArrayController c("77");
        QVERIFY(loadHub(c));
        // One list for both signals shows their order, which two separate spies could not.
        QStringList order;
        connect(&c, &PelArrayController::hciInfo, this, [&] { order << "hciInfo"; });
        connect(&c, &PelArrayController::deviceListUpdated, this, [&] { order << "updated"; });
        c.setHciSerial(300);
        c.updateInfo();
        QVERIFY(QTest::qWaitFor([&] { return order.size() >= 2; }, 5000));
        QCOMPARE(order, (QStringList {"hciInfo", "updated"}));
        QVERIFY(c.deviceList().isEmpty());
        QCOMPARE(c.hub()->devType(), DEV_HYDREL_HF);
        QCOMPARE(c.hub()->netHostInfo().ipAddress().toInt(), fleetIpValue(3));
    }

    // Only the HTTP failure is expected to raise error(). The other two rows are successful
    // answers with unusable bodies, which are dropped quietly.
    void badAnswersChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("error");
        QTest::newRow("HTTP error") << "set 77 hubStatus 500" << true;
        QTest::newRow("no serialCount") << R"(set 77 hubBody {"units":2,"unitSerial0":9})" << false;
        QTest::newRow("not JSON") << "set 77 hubBody \"<html>busy</html>\"" << false;
    }

    void badAnswersChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(bool, error);
        PelArrayController c("77");
        QVERIFY(loadHub(c));
        const auto before = c.deviceList();
        QSignalSpy errors(&c, &PelArrayController::error);
        QSignalSpy updated(&c, &PelArrayController::deviceListUpdated);

        // Set only after loadHub(), which needs a good answer to build the list that must survive.
        QVERIFY(sim.command(command));
        QVERIFY(reloadHub(c));
        QCOMPARE(c.deviceList(), before);
        QVERIFY(everyUnitHasAddress(c));
        QCOMPARE(errors.count() > 0, error);
        QCOMPARE(updated.count(), 0);
    }

    // Unit 101 leaves, 102 moves from channel 2 to channel 1, and 300 takes channel 2.
    void laterAnswerStartsAfresh()
    {
        PelArrayController c("77");
        QVERIFY(loadHub(c));
        QVERIFY(sim.command(R"(set 77 units [102,300])"));
        QVERIFY(reloadHub(c));
        // reloadHub() returns once the HTTP answer is in; the units of the new list still have to
        // answer discovery.
        QVERIFY(QTest::qWaitFor([&] { return everyUnitHasAddress(c); }, 5000));
        QCOMPARE(serialsOf(c), (QList<int> {102, 300}));
        QCOMPARE(c.channelDevice(2)->netHostInfo().ipAddress().toInt(), fleetIpValue(3));
        // init() does not reset the unit list, so the original one is restored here for later
        // tests.
        QVERIFY(sim.command(R"(set 77 units [101,102])"));
    }
};

QTEST_GUILESS_MAIN(tst_ArrayControllersLan)
#include "tst_arraycontrollerslan.moc"
