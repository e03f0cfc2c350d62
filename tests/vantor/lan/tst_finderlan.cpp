// SPDX-License-Identifier: MIT
// The finder against simulated recorders on the private LAN: the window
// (offscreen) and the command line see the fleet, colour it by port 21 and
// drive settings changes and resets to their boxes.

#include "fleet.h"
#include "mainwindow.h"
#include "modalcatcher.h"
#include "recsimrunner.h"
#include "testframes.h"
#include "windowtable.h"

#include "pelnethostpane.h"
#include "vantorconfigdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QUdpSocket>
#include <QtTest>

using TestFrames::frame;

namespace {

QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

// toIPv4Address() gives the address as a 32-bit number in host byte order, the form this PelIpAddr
// constructor is handed. It stands for the same recorder as fleetIp(n), so a test can give the
// simulator the text and compare the model with the number.
PelIpAddr fleetAddr(int n)
{
    return PelIpAddr(RecSimRunner::fleetAddress(n).toIPv4Address());
}

// Goes through the same mac(n) the lookups in the model use, so the text given to the simulator
// and the key searched for in the table cannot drift apart.
QString macText(uint8_t n)
{
    return QString::fromStdString(mac(n).toString());
}

QJsonObject recorder(int serial, int type, const QString& address, uint8_t macByte, const QString& port21 = "open")
{
    return {{"serial", serial}, {"type", type}, {"ip", address}, {"mac", macText(macByte)}, {"mask", "255.255.0.0"},
        {"mode", "static"}, {"port21", port21}};
}

// The tooltip of the device's row, as hovering over any of its cells shows.
QString toolTipOf(MainWindow& w, uint8_t macByte)
{
    const VantorTableModel& m = w.tableModel();
    for (int r = 0; r < m.rowCount(); ++r) {
        // Rows are matched by MAC, because the model's row order is not known here and serials may
        // be shared. A device that is not listed yields a null string, so a contains() or
        // startsWith() on the result fails the test instead of crashing it.
        if (m.deviceAtIndex(m.index(r, 0))->netHostInfo().macAddress() == mac(macByte))
            return m.index(r, VantorTableModel::ColIpAddress).data(Qt::ToolTipRole).toString();
    }
    return QString();
}

// Answers -1 while the MAC is not listed, so the QTRY comparisons can start polling before the
// first reply has come in. The status is returned as int, so expected values are cast with int()
// as well.
int statusOf(MainWindow& w, uint8_t macByte)
{
    const auto dev = w.tableModel().device(mac(macByte));
    return dev ? int(dev->netStat()) : -1;
}

// Appends the lowest byte first, whatever the byte order of the machine: 0xFFFF0000 becomes 00 00
// ff ff.
void putLe32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// Builds the 28 bytes of a settings reply: type at offset 0, serial at 1 (low byte first, 77 gives
// 4d 00), MAC at 3, word9 at 9, address mode at 11, then four little-endian 32-bit values from 12
// on, the address first and the mask second. The offsets matter to badRepliesChangeNothing(),
// which cuts word9 out by position.
QByteArray settingsPayload(uint16_t serial, uint8_t macByte, int16_t word9, uint32_t address)
{
    QByteArray p;
    p.append(char(DEV_HYDREL_HF)).append(char(serial & 0xff)).append(char(serial >> 8));
    p.append(reinterpret_cast<const char*>(mac(macByte).octets()), 6);
    // The cast to unsigned before the shift keeps the sign out of the high byte: -1 goes out as ff
    // ff.
    p.append(char(word9 & 0xff)).append(char(uint16_t(word9) >> 8));
    p.append(char(ADDR_MODE_STATIC));
    putLe32(p, address);
    putLe32(p, 0xFFFF0000u);
    putLe32(p, 0);
    putLe32(p, 0);
    return p;
}

// Local UDP ports bound to the any-address in this namespace: the
// window's broadcast sockets (the simulator lives in another namespace).
// The any-address of Qt is dual-stack, so they show in the IPv6 table.
QList<quint16> boundUdpPorts()
{
    // Covers the whole network namespace and not just this process, so a caller may get ports that
    // are not the window's. A port bound in both tables is listed twice.
    QList<quint16> ports;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile f(QString::fromLatin1(table));
        // A table that cannot be opened, as the IPv6 one on a system without IPv6, is passed over
        // and the other still counts.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Files under /proc have no size: read them whole.
        const QStringList lines = QString::fromLatin1(f.readAll()).split('\n').mid(1);
        for (const QString& line : lines) {
            const QStringList cols = line.simplified().split(' ');
            if (cols.size() < 2)
                continue;
            // The second column is the local address and port in hex, as in 00000000:1F90, which
            // is port 8080 on the any-address. The pattern of zeros alone fits both the 8 digits
            // of IPv4 and the 32 of IPv6.
            const QStringList local = cols[1].split(':');
            if (local.size() == 2 && QRegularExpression(QStringLiteral("^0+$")).match(local[0]).hasMatch())
                ports << quint16(local[1].toUInt(nullptr, 16));
        }
    }
    return ports;
}

// Devices are printed in no order a test could rely on, so the rows are sorted as text while the
// header stays in front. Expected lists must therefore be written in text order too. Empty output
// gives a list of one empty string, so taking the first element is still valid.
QStringList sortedLines(const QString& text)
{
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    const QString header = lines.isEmpty() ? QString() : lines.takeFirst();
    lines.sort();
    lines.prepend(header);
    return lines;
}

// Counts the entries of /proc/self/fd, among them the descriptor that reading the directory itself
// takes. Only differences between two counts mean anything; there that extra one cancels out.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// A recorder that, once asked, answers thousands of times a second with
// its reply and the given frames; its port 21 never answers, so every
// check of it keeps a socket for as long as the attempt lasts.
QJsonObject flooder(int serial, const QString& address, uint8_t macByte, int rate, int ms, const QString& frames)
{
    QJsonObject r = recorder(serial, 5, address, macByte, QStringLiteral("silent"));
    // Copies per second, kept up for floodMs after an enquiry: 20000 over 3000 ms asks for 60000
    // copies.
    r.insert(QStringLiteral("floodRate"), rate);
    r.insert(QStringLiteral("floodMs"), ms);
    r.insert(QStringLiteral("floodFrames"), frames);
    return r;
}

struct ProgramRun
{
    // Stays apart from any real exit code: -1 means that the program was killed or crashed, so a
    // comparison with 0 fails for those as well.
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Runs the finder's command line to its end and blocks meanwhile. The test's own event loop does
// not turn, so a MainWindow in the same test handles nothing until this returns. The time measured
// includes the start of the process.
ProgramRun runVantor(const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + QStringLiteral("/Vantor"), args);
    ProgramRun run;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits once more after the kill, so that the exit status is known and the output written
        // up to then can be read below.
        p.waitForFinished();
    }
    run.ms = clock.elapsed();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. Each test starts its own
// simulator before it creates the window or runs the program, so that the first enquiry already
// meets the fleet, and the simulator goes away with the test. The tests share no state through the
// class.
class TestFinderLan : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listsFleetColouredByPort21();
    void refreshKeepsSwitchedOffRecorderGray();
    void staticChangeThroughTheDialog();
    void rejectedChangeShowsTheSentence();
    void unchangedAcceptedChangeShowsNothing();
    void resetShowsItsBoxAndClearsSelection();
    void badRepliesChangeNothing();
    void commandLineListsAndReportsStatus();
    void floodKeepsWindowPaintingAndDescriptorsBounded();
    void commandLineUnderFloodPrintsTheListOnly_data();
    void commandLineUnderFloodPrintsTheListOnly();
    void statusEndsWithTheWaitOnALargeSilentFleet();
    void misaddressedRecorderSaysWhy();
    void oneSerialOrMacFromTwoPlaces();
};

void TestFinderLan::init()
{
    // init() runs before each test and before each data row. A skip or failure in it keeps that
    // test's body from running.
    VANTOR_REQUIRE_LAN();
}

void TestFinderLan::listsFleetColouredByPort21()
{
    RecSimRunner sim;
    // Added out of serial order on purpose: the view is expected to show 1001 to 1005 ascending,
    // which it could not do by keeping the order of arrival.
    sim.addRecorder(recorder(1003, 8, fleetIp(3), 3, "silent"));
    sim.addRecorder(recorder(1001, 5, fleetIp(1), 1, "open"));
    sim.addRecorder(recorder(1005, 2, fleetIp(5), 5, "open"));
    sim.addRecorder(recorder(1002, 7, fleetIp(2), 2, "closed"));
    sim.addRecorder(recorder(1004, 5, "0.0.0.0", 4));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(w.tableModel().numDevices(), 5, 5000);
    QCOMPARE(w.windowTitle(), QStringLiteral("Vantor v2.0.1"));
    QCOMPARE(child<QLabel>(w, "lblDevCount")->text(), QStringLiteral("(5)"));
    QCOMPARE(shownSerials(w), (QList<int> {1001, 1002, 1003, 1004, 1005}));

    const auto first = w.tableModel().device(mac(1));
    QCOMPARE(first->devType(), DEV_HYDREL_HF);
    QCOMPARE(first->netHostInfo().ipAddress(), fleetAddr(1));
    QCOMPARE(first->netHostInfo().subnetMask(), ip("255.255.0.0"));
    QCOMPARE(first->netHostInfo().addressMode(), ADDR_MODE_STATIC);
    // This is the computer's own address on the wire the reply came in on, not the recorder's. The
    // subnet check in misaddressedRecorderSaysWhy() shows what it is good for.
    QCOMPARE(first->commsIfaceAddr(), PelIpAddr(RecSimRunner::hostAddress().toIPv4Address()));

    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 1), int(NetStatusOk), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 2), int(NetStatusUnreachable), 3000);
    QCOMPARE(statusOf(w, 4), int(NetStatusNoAddress));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 5), int(NetStatusOk), 3000);
    // The silent one turns yellow only when its check times out.
    QCOMPARE(statusOf(w, 3), int(NetStatusUnknown));
    // The check of a silent port gives up after 4 s, so 6 s leaves room. The comparison just above
    // relies on the earlier waits being over before that.
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 3), int(NetStatusUnreachable), 6000);
}

// A refresh must forget the colours but not the devices: one that no longer answers keeps its row,
// and its status stays unknown rather than turning to unreachable.
void TestFinderLan::refreshKeepsSwitchedOffRecorderGray()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(1, 5, fleetIp(1), 1, "open"));
    sim.addRecorder(recorder(2, 5, fleetIp(2), 2, "closed"));
    sim.addRecorder(recorder(3, 5, fleetIp(3), 3, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(w.tableModel().numDevices(), 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 3), int(NetStatusOk), 3000);
    QVERIFY(sim.command(QStringLiteral("off 3")));

    child<QPushButton>(w, "btnRefresh")->click();
    // click() returns before the event loop turns again, so no new reply can have been handled yet
    // and all three rows must show the state the refresh itself set.
    for (uint8_t i = 1; i <= 3; ++i)
        QCOMPARE(statusOf(w, i), int(NetStatusUnknown));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 1), int(NetStatusOk), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 2), int(NetStatusUnreachable), 3000);
    // Gives a wrong late status change time to happen. Without the pause the next comparison would
    // pass simply because it came early.
    QTest::qWait(1000);
    QCOMPARE(statusOf(w, 3), int(NetStatusUnknown));
    QCOMPARE(w.tableModel().numDevices(), 3);
    QCOMPARE(child<QLabel>(w, "lblDevCount")->text(), QStringLiteral("(3)"));
}

void TestFinderLan::staticChangeThroughTheDialog()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(2001, 5, fleetIp(10), 1, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 1), int(NetStatusOk), 5000);
    selectRowOfSerial(w, 2001);

    // The user gives it a new static address nobody answers on and sends it.
    QStringList boxes;
    // The callback meets both the configuration dialog and the message box that follows it, and
    // tells them apart by type. It writes to boxes by reference, so boxes is declared before the
    // catcher and outlives it.
    ModalCatcher catcher([&](QWidget* m) {
        if (auto* dialog = qobject_cast<VantorConfigDialog*>(m)) {
            sendWithAddress(dialog, fleetAddr(11));
        } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
            // Title and text are joined into one string, so that a single comparison covers both
            // and a failure prints both.
            boxes << box->windowTitle() + ": " + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    child<QPushButton>(w, "btnConfig")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 8000);
    QCOMPARE(boxes.first(), QStringLiteral("Change Accepted: The device's configuration was changed successfully"));
    const auto listed = w.tableModel().device(mac(1));
    QCOMPARE(listed->netHostInfo().ipAddress(), fleetAddr(11));
    QCOMPARE(w.tableModel().numDevices(), 1);
    // Checked again at its new address, where it answers.
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 1), int(NetStatusOk), 5000);

    // The refresh sets the status back to unknown and asks again, so the address compared
    // afterwards is what the recorder itself reports and not just what the window wrote into its
    // table.
    child<QPushButton>(w, "btnRefresh")->click();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 1), int(NetStatusOk), 5000);
    QCOMPARE(w.tableModel().device(mac(1))->netHostInfo().ipAddress(), fleetAddr(11));
    // Still the one box: neither the new check nor the refresh may announce the change a second
    // time.
    QCOMPARE(boxes.size(), 1);
}

void TestFinderLan::rejectedChangeShowsTheSentence()
{
    RecSimRunner sim;
    QJsonObject r = recorder(2002, 5, fleetIp(12), 2, "open");
    // An extra key on top of recorder() that makes the simulated device refuse the change. Code 3
    // must come out as the sentence about the gateway below.
    r.insert(QStringLiteral("changeError"), 3);
    sim.addRecorder(r);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 2), int(NetStatusOk), 5000);
    ModalCatcher catcher;
    const auto listed = w.tableModel().device(mac(2));
    PelNetHostInfo wanted = listed->netHostInfo();
    wanted.setGateway(ip("1.2.3.4"));
    // Calls the window's slot directly with the device as listed and the settings wanted, so this
    // test does not depend on how the dialog collects its fields.
    w.onConfigAccepted(*listed, wanted);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.caught.size(), 1, 5000);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Vantor Error!"));
    QCOMPARE(catcher.caught[0].text,
        QStringLiteral("The network configuration was rejected by Hydrel HF #2002.\n\n"
                       "Reason: The gateway address was invalid."));
    QCOMPARE(w.tableModel().device(mac(2))->netHostInfo().gateway(), PelIpAddr(0u));
}

void TestFinderLan::unchangedAcceptedChangeShowsNothing()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(2003, 5, fleetIp(13), 3, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 3), int(NetStatusOk), 5000);
    // The spy is in place before the settings are sent, so the signal cannot be missed. It is also
    // the only sign that the reply was handled, since no box is expected.
    QSignalSpy changed(&w.controller(), &NevVantorController::deviceChanged);
    ModalCatcher catcher;
    const auto listed = w.tableModel().device(mac(3));
    w.onConfigAccepted(*listed, listed->netHostInfo());
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
    // A box opened just after the signal would still be caught in this time; an immediate check
    // for none would prove little.
    QTest::qWait(200);
    QVERIFY(catcher.caught.isEmpty());
    QCOMPARE(statusOf(w, 3), int(NetStatusOk));
}

void TestFinderLan::resetShowsItsBoxAndClearsSelection()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(1234, 5, fleetIp(14), 4, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 4), int(NetStatusOk), 5000);
    selectRowOfSerial(w, 1234);
    // click() does nothing on a disabled button. Checking first makes a missing selection fail
    // here and not as a time-out further down.
    QVERIFY(child<QPushButton>(w, "btnReset")->isEnabled());
    ModalCatcher catcher(&ModalCatcher::confirmReset);
    child<QPushButton>(w, "btnReset")->click();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.caught.size(), 2, 5000);
    // Asked first, named: the reset breaks off what the device does.
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Reset Device?"));
    QVERIFY2(
        catcher.caught[0].text.startsWith(QLatin1String("Reset Hydrel HF #1234?")), qPrintable(catcher.caught[0].text));
    QCOMPARE(catcher.caught[1].title, QStringLiteral("Device Resetting"));
    QCOMPARE(catcher.caught[1].text, QStringLiteral("Hydrel HF #1234 is resetting. This may take up to two minutes."));
    QCOMPARE(statusOf(w, 4), int(NetStatusUnknown));
    // With the selection gone the group of device actions is disabled too, so a second reset needs
    // a new choice of row. The row itself stays listed.
    QVERIFY(table(w)->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    QCOMPARE(w.tableModel().numDevices(), 1);
}

// Sends hand-made frames over the loopback to the window's own sockets. Replies to changes and
// resets for unlisted devices must be dropped without a box, while a sound enquiry reply is listed
// even when garbage follows it.
void TestFinderLan::badRepliesChangeNothing()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(3001, 5, fleetIp(20), 1, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 1), int(NetStatusOk), 5000);
    // Read while the window is up and before the sender below exists, so the list holds the
    // window's ports but not the sender's.
    const QList<quint16> ports = boundUdpPorts();
    QVERIFY(!ports.isEmpty());
    // The count after the window's first enquiries have all gone out. Taken earlier, a late copy
    // of them would look like a request caused by the bad replies.
    const int requestsBefore = sim.settledDiscoveryRequests();
    QVERIFY(requestsBefore > 0);

    ModalCatcher catcher;
    QUdpSocket sender;
    const QHostAddress to(QStringLiteral("127.0.0.1"));
    // The test cannot tell which port belongs to which socket, so each one gets the full set. The
    // repeats do no harm to the count below, since rows go by MAC.
    for (quint16 port : ports) {
        // A change reply and a reset reply for devices nobody listed.
        sender.writeDatagram(frame('X', settingsPayload(77, 0x77, 0, fleetAddr(77).toInt())), to, port);
        sender.writeDatagram(frame('Y', QByteArrayLiteral("MAC=00:55:44:33:22:66;PORT=1")), to, port);
        // An enquiry reply with garbage after its frame, and a good one
        // behind it: both listed.
        QByteArray enquiry = settingsPayload(78, 0x78, 0, fleetAddr(78).toInt());
        // An enquiry reply has no word9. Taking out offsets 9 and 10 leaves 26 bytes, with the
        // address mode right behind the MAC at offset 9 and the address from offset 10.
        enquiry.remove(9, 2);
        enquiry.insert(9, char(ADDR_MODE_STATIC));
        enquiry.remove(10, 1);
        // The length of 9 takes in the eight bytes written and the closing zero of the literal, so
        // the garbage holds a zero byte as well.
        sender.writeDatagram(frame('W', enquiry) + QByteArray("\x2a\x41\xff\xffjunk", 9), to, port);
        // An enquiry reply without any device in it.
        sender.writeDatagram(frame('W', QByteArray()), to, port);
        QByteArray second = settingsPayload(79, 0x79, 0, fleetAddr(79).toInt());
        second.remove(9, 2);
        second.insert(9, char(ADDR_MODE_STATIC));
        second.remove(10, 1);
        sender.writeDatagram(frame('W', second), to, port);
    }
    // That both appear shows that the reading went on past the garbage and past the empty reply
    // sent between them.
    QTRY_VERIFY(w.tableModel().device(mac(0x78)) && w.tableModel().device(mac(0x79)));
    QTest::qWait(300);
    QVERIFY(catcher.caught.isEmpty());
    // The simulated recorder, 0x78 and 0x79. The replies for 0x77 and for the MAC in the reset
    // text add no row.
    QCOMPARE(w.tableModel().numDevices(), 3);
    QVERIFY(!w.tableModel().device(mac(0x77)));
    // The reply without a device must not have become a row with serial 0 and no type.
    QCOMPARE(w.tableModel().device(0, DEV_NONE), nullptr);
    QCOMPARE(statusOf(w, 1), int(NetStatusOk));
    // Nothing was sent on the user's behalf.
    QCOMPARE(sim.discoveryRequests(), requestsBefore);
}

void TestFinderLan::commandLineListsAndReportsStatus()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(11, 5, fleetIp(31), 1, "open"));
    sim.addRecorder(recorder(12, 7, fleetIp(32), 2, "closed"));
    sim.addRecorder(recorder(13, 8, fleetIp(33), 3, "silent"));
    sim.addRecorder(recorder(14, 2, "0.0.0.0", 4));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    const QString header =
        QStringLiteral("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address");
    // Written in text order of the serial, as sortedLines() returns them. The status run below
    // expects the same rows with one more field at the end.
    const QStringList rows = {
        QStringLiteral("11,Hydrel HF,%1,255.255.0.0,0.0.0.0,0.0.0.0,Static,%2").arg(fleetIp(31), macText(1)),
        QStringLiteral("12,Hydrel AF,%1,255.255.0.0,0.0.0.0,0.0.0.0,Static,%2").arg(fleetIp(32), macText(2)),
        QStringLiteral("13,Base Controller,%1,255.255.0.0,0.0.0.0,0.0.0.0,Static,%2").arg(fleetIp(33), macText(3)),
        QStringLiteral("14,Hydrel LF,0.0.0.0,255.255.0.0,0.0.0.0,0.0.0.0,Static,%1").arg(macText(4)),
    };
    const QString vantor = qEnvironmentVariable("VANTOR_BIN_DIR") + QStringLiteral("/Vantor");

    QProcess list;
    list.start(vantor, {QStringLiteral("--list"), QStringLiteral("--wait"), QStringLiteral("1.5")});
    QVERIFY(list.waitForFinished(15000));
    QCOMPARE(list.exitCode(), 0);
    QCOMPARE(sortedLines(QString::fromUtf8(list.readAllStandardOutput())), QStringList {header} + rows);

    // The silent port's check takes 4 s to give up: with a shorter wait it
    // is listed as not finished rather than waited for.
    QProcess status;
    status.start(vantor, {QStringLiteral("--status"), QStringLiteral("--wait"), QStringLiteral("3")});
    QVERIFY(status.waitForFinished(15000));
    QCOMPARE(status.exitCode(), 0);
    QCOMPARE(sortedLines(QString::fromUtf8(status.readAllStandardOutput())),
        (QStringList {header + ",Status", rows[0] + ",ok", rows[1] + ",unreachable", rows[2] + ",unfinished",
            rows[3] + ",no address"}));
}

// Watches the event loop from inside while one recorder floods it: a timer measures how long the
// loop is held and how many descriptors are open, and a filter counts the table's paints.
// Afterwards the list must be right and a refresh must still work.
void TestFinderLan::floodKeepsWindowPaintingAndDescriptorsBounded()
{
    RecSimRunner sim;
    sim.addRecorder(flooder(4001, fleetIp(40), 0x40, 20000, 3000, QStringLiteral("reply,unknown,garbage")));
    sim.addRecorder(recorder(4002, 5, fleetIp(41), 0x41, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    // Taken with the simulator already running and the window not yet made, so the growth measured
    // is the window's.
    const int descriptorsBefore = openDescriptors();
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 longestStall = 0;
    int mostDescriptors = 0;
    QTimer heartbeat;
    // The timer shares the event loop with the window, so the gap between two beats is the time
    // something held the loop: beats at 200 ms and 950 ms make a stall of 750 ms.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastBeat);
        lastBeat = now;
        mostDescriptors = std::max(mostDescriptors, openDescriptors());
    });
    heartbeat.start(10);
    int paints = 0;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableView* view = table(w);
    // A local class cannot have Q_OBJECT, and does not need it, since eventFilter() is an ordinary
    // virtual function. It returns false, so the viewport still gets its paint events.
    struct PaintCounter : QObject
    {
        int* count;
        explicit PaintCounter(int* c)
            : count(c)
        { }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    // A table view paints its cells on the viewport, so a filter on the view itself would not see
    // these events.
    view->viewport()->installEventFilter(&counter);
    // Starts the measurement afresh, so that building and showing the window do not count as a
    // stall.
    lastBeat = clock.elapsed();
    longestStall = 0;

    // The flood runs for three seconds; the window scrolls meanwhile, as a
    // user looking for a device would.
    QElapsedTimer flood;
    flood.start();
    while (flood.elapsed() < 3500) {
        QTest::qWait(100);
        // update() only asks for a paint, which happens when the loop gets round to it. Some 35
        // requests are made in 3.5 s, and the 10 paints demanded below leave room for a slow
        // machine.
        view->viewport()->update();
    }
    heartbeat.stop();
    qInfo("flood: longest stall %lld ms, %d paints, at most %d descriptors (%d before)", longestStall, paints,
        mostDescriptors, descriptorsBefore);
    // Each enquiry starts three seconds of flood; a slow machine hands the
    // simulator the later copies late, so its flood may not be over yet.
    QString stats;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return sim.command(QStringLiteral("discovery-stats"), &stats) &&
                         stats.contains(QStringLiteral("flooding=0"));
                 },
                 20000),
        qPrintable(stats));
    // The pattern needs at least five digits, so 12345 passes and 9999 does not. Fewer than 10000
    // copies would mean that there was no flood to withstand and that the figures below say
    // nothing.
    QVERIFY2(QRegularExpression(QStringLiteral("flooded=[1-9]\\d{4}")).match(stats).hasMatch(), qPrintable(stats));

    // Generous: a loaded machine stalls too, but a flood must not hold the
    // loop for good.
    QVERIFY2(longestStall < 1000, qPrintable(QStringLiteral("longest stall %1 ms").arg(longestStall)));
    QVERIFY2(paints >= 10, qPrintable(QStringLiteral("%1 paints").arg(paints)));
    // One check at a time for the flooding device, however often it answers.
    QVERIFY2(mostDescriptors - descriptorsBefore < 100,
        qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(mostDescriptors).arg(descriptorsBefore)));
    // The unknown and garbage frames of the flood must not have added rows.
    QCOMPARE(w.tableModel().numDevices(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 0x41), int(NetStatusOk), 5000);

    // And the finder still works for the real device afterwards.
    child<QPushButton>(w, "btnRefresh")->click();
    QCOMPARE(statusOf(w, 0x41), int(NetStatusUnknown));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 0x41), int(NetStatusOk), 5000);
    QCOMPARE(w.tableModel().numDevices(), 2);
}

void TestFinderLan::commandLineUnderFloodPrintsTheListOnly_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("frames");
    // Upper limit for the whole run in milliseconds, the start of the program included.
    QTest::addColumn<int>("limitMs");
    // The wait is one second, and it bounds --status too (the flooder's
    // silent port is listed as not finished). Generous bounds for a loaded
    // machine: a finder that drowns in the flood takes tens of seconds.
    QTest::newRow("list, noise") << "--list"
                                 << "reply,unknown,garbage,reset" << 4000;
    QTest::newRow("list, replies only") << "--list"
                                        << "reply" << 4000;
    QTest::newRow("status, noise") << "--status"
                                   << "reply,unknown,garbage,reset" << 8000;
}

void TestFinderLan::commandLineUnderFloodPrintsTheListOnly()
{
    QFETCH(QString, option);
    QFETCH(QString, frames);
    QFETCH(int, limitMs);
    RecSimRunner sim;
    // The flood lasts 10 s against a wait of 1 s, so it is still going on when the finder has to
    // stop listening and print.
    sim.addRecorder(flooder(21, fleetIp(51), 1, 20000, 10000, frames));
    sim.addRecorder(recorder(22, 5, fleetIp(52), 2, "open"));
    sim.addRecorder(recorder(23, 7, fleetIp(53), 3, "closed"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    const bool withStatus = option == QLatin1String("--status");
    const QString header = QStringLiteral("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,"
                                          "Address mode,MAC Address") +
        (withStatus ? QStringLiteral(",Status") : QString());
    // The first arg() fills %1 and the second fills %2 to %4 in one go. With --status, row(22,
    // "Hydrel HF", 52, 2, "ok") ends in the MAC and ",ok"; with --list the status given is left
    // out.
    const auto row = [&](int serial, const QString& type, int n, uint8_t macByte, const char* status) {
        return QStringLiteral("%1,%2,%3,255.255.0.0,0.0.0.0,0.0.0.0,Static,%4")
                   .arg(serial)
                   .arg(type, fleetIp(n), macText(macByte)) +
            (withStatus ? QStringLiteral(",") + QLatin1String(status) : QString());
    };

    const ProgramRun run = runVantor({option, QStringLiteral("--wait"), QStringLiteral("1")});
    QCOMPARE(run.exitCode, 0);
    // An exact comparison: the flooder appears once however many replies it sent, and none of the
    // noise has reached standard output.
    QCOMPARE(sortedLines(run.out),
        (QStringList {header, row(21, "Hydrel HF", 51, 1, "unfinished"), row(22, "Hydrel HF", 52, 2, "ok"),
            row(23, "Hydrel AF", 53, 3, "unreachable")}));
    QVERIFY2(run.ms < limitMs, qPrintable(QStringLiteral("%1 ms").arg(run.ms)));
    if (frames.contains(QLatin1String("unknown"))) {
        // Aside, with the code readable whatever byte it was.
        QVERIFY(run.err.contains(QStringLiteral("Unknown Vantor message received! Code=0x41\n")));
        // 0x0a is the line feed. Written as a raw byte it would split the message.
        QVERIFY(run.err.contains(QStringLiteral("Unknown Vantor message received! Code=0x0a\n")));
    }
}

// Port 21 of every recorder dropped on the way out: each check would hold
// a socket for its whole time-out, and the checks go 64 at a time. The
// wait bounds the run all the same, and what was not checked says so.
void TestFinderLan::statusEndsWithTheWaitOnALargeSilentFleet()
{
    if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty())
        QSKIP("needs nft (nftables) to drop port 21");
    // At 64 checks at a time, 2000 devices need 32 rounds; with 4 s each that is 128 s, far beyond
    // the limit set at the end.
    const int fleetSize = 2000;
    RecSimRunner sim;
    // The simulator makes up this fleet from its arguments, in place of 2000 calls of
    // addRecorder().
    sim.setExtraArguments({"--generate", QString::number(fleetSize), "--base-ip", fleetIp(3000), "--first-serial",
        "20000", "--type", "5"});
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryFile rules;
    QVERIFY(rules.open());
    // Dropped packets bring no refusal, so each attempt hangs until it times out. Everything else
    // is accepted, so the enquiries and their replies still pass.
    rules.write("table ip vantorport21 {\n"
                "  chain out { type filter hook output priority 0; policy accept; tcp dport 21 drop; }\n"
                "}\n");
    // Closing writes the text out before nft reads the file by name. The file itself stays until
    // rules is destroyed.
    rules.close();
    QProcess nft;
    nft.start(QStringLiteral("nft"), {QStringLiteral("-f"), rules.fileName()});
    QVERIFY(nft.waitForFinished(5000) && nft.exitCode() == 0);
    // The checks below leave the function when they fail, so the table is removed by a guard;
    // otherwise port 21 would stay blocked for the tests that follow. Deleting the table takes its
    // chain and rule along.
    auto dropRules = qScopeGuard([] {
        QProcess::execute(QStringLiteral("nft"),
            {QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("ip"), QStringLiteral("vantorport21")});
    });

    const ProgramRun run = runVantor({QStringLiteral("--status"), QStringLiteral("--wait"), QStringLiteral("3")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // One line for each device and the header: a device must not be left out because its check
    // never ran.
    QCOMPARE(lines.size(), fleetSize + 1);
    for (const QString& line : lines.mid(1))
        QVERIFY2(line.endsWith(QLatin1String(",unfinished")), qPrintable(line));
    // Without the bound: some two minutes, 64 checks of 4 s at a time.
    QVERIFY2(run.ms < 3000 + 10000, qPrintable(QStringLiteral("%1 ms").arg(run.ms)));
}

// A recorder on the finder's wire with an address of another subnet: its
// reply comes in on our interface, but nothing reaches it. The row says
// so rather than look like a port fault.
void TestFinderLan::misaddressedRecorderSaysWhy()
{
    RecSimRunner sim;
    QJsonObject stray = recorder(6001, 5, QStringLiteral("192.168.5.20"), 0x61, "open");
    stray.insert(QStringLiteral("mask"), QStringLiteral("255.255.255.0"));
    sim.addRecorder(stray);
    sim.addRecorder(recorder(6002, 5, fleetIp(61), 0x62, "closed"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // Without a default route, as a laptop cabled to the recorders' switch.
    QCOMPARE(QProcess::execute(QStringLiteral("ip"), {"route", "del", "default"}), 0);
    // Set up right after the route is deleted, so the default route comes back even when a later
    // check ends the test early.
    auto restoreRoute = qScopeGuard([] {
        QProcess::execute(QStringLiteral("ip"), {"route", "replace", "default", "dev", "vlan0"});
    });

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 0x61), int(NetStatusUnreachable), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(w, 0x62), int(NetStatusUnreachable), 8000);
    const auto tip = [&](uint8_t macByte) { return toolTipOf(w, macByte); };
    QCOMPARE(tip(0x61),
        QStringLiteral("192.168.5.20 is not in the subnet 10.77.0.0/16 of the interface its reply "
                       "came in on (this computer is 10.77.0.1 there): the recorder cannot be "
                       "reached from here until it is given an address in that subnet."));
    // The counterpart: a recorder inside the subnet with port 21 closed still gets the message
    // about the port.
    QVERIFY2(tip(0x62).startsWith(QStringLiteral("Unreachable: port 21 of ") + fleetIp(61)), qPrintable(tip(0x62)));

    const ProgramRun run = runVantor({QStringLiteral("--status"), QStringLiteral("--wait"), QStringLiteral("3")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = sortedLines(run.out);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].startsWith(QStringLiteral("6001,")) && lines[1].endsWith(QStringLiteral(",other subnet")),
        qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("6002,")) && lines[2].endsWith(QStringLiteral(",unreachable")),
        qPrintable(lines[2]));
}

// Two recorders given one serial, and an impostor using a listed MAC from
// another address: the window marks the rows and keeps the MAC's row where
// it answered first, --list says so on standard error.
void TestFinderLan::oneSerialOrMacFromTwoPlaces()
{
    RecSimRunner sim;
    sim.addRecorder(recorder(7001, 5, fleetIp(71), 0x71, "open"));
    sim.addRecorder(recorder(7001, 5, fleetIp(72), 0x72, "open"));
    sim.addRecorder(recorder(7003, 5, fleetIp(73), 0x73, "open"));
    // Own serial and address, but the MAC byte of 7003. Rows go by MAC, so these four recorders
    // make three rows.
    sim.addRecorder(recorder(7004, 5, fleetIp(74), 0x73, "open"));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString serialClash = QStringLiteral("Serial 7001 (Hydrel HF) answers from 2 devices: ");
    const QRegularExpression macClash(QStringLiteral("MAC %1 answers from 2 addresses: (\\S+), (\\S+)\\.")
                                          .arg(QRegularExpression::escape(macText(0x73))));

    MainWindow w;
    // Every address the impostor's MAC is shown with.
    QSet<QString> shown;
    const auto look = [&] {
        if (const auto dev = w.tableModel().device(mac(0x73)))
            shown.insert(QString::fromStdString(dev->netHostInfo().ipAddress().toString()));
    };
    // Connected before the test first waits, so that look() sees the row from its insertion on and
    // any later change of address leaves a second entry in shown.
    connect(&w.tableModel(), &QAbstractItemModel::dataChanged, &w, look);
    connect(&w.tableModel(), &QAbstractItemModel::rowsInserted, &w, look);
    QTRY_COMPARE_WITH_TIMEOUT(w.tableModel().numDevices(), 3, 5000);
    // The status bar shows one message at a time, and either clash may be the latest, so both are
    // accepted here. The tooltips below are checked for each clash separately.
    QTRY_VERIFY_WITH_TIMEOUT(macClash.match(w.statusBar()->currentMessage()).hasMatch() ||
            w.statusBar()->currentMessage().startsWith(serialClash),
        5000);
    const auto tipOf = [&](uint8_t macByte) { return toolTipOf(w, macByte); };
    QTRY_VERIFY(tipOf(0x71).contains(serialClash) && tipOf(0x72).contains(serialClash));
    QVERIFY(tipOf(0x71).contains(fleetIp(71) + " (MAC " + macText(0x71) + ")"));
    QVERIFY(tipOf(0x71).contains(fleetIp(72) + " (MAC " + macText(0x72) + ")"));
    QTRY_VERIFY(macClash.match(tipOf(0x73)).hasMatch());
    // Every copy of the enquiry is answered by both: the row stays with the
    // address named first.
    QVERIFY(sim.settledDiscoveryRequests() >= NevVantorController::EnquiryCopies);
    const QString first = macClash.match(tipOf(0x73)).captured(1);
    // One address in the set means that the row never switched, not even for a moment between two
    // checks.
    QCOMPARE(shown, QSet<QString> {first});

    const ProgramRun run = runVantor({QStringLiteral("--list"), QStringLiteral("--wait"), QStringLiteral("1.5")});
    QCOMPARE(run.exitCode, 0);
    // The header and three rows: the shared MAC gives one row here as well.
    QCOMPARE(run.out.count('\n'), 4);
    QVERIFY2(run.err.contains(QStringLiteral("Vantor: ") + serialClash), qPrintable(run.err));
    const QRegularExpressionMatch listed =
        QRegularExpression(QStringLiteral("Vantor: ") + macClash.pattern()).match(run.err);
    QVERIFY2(listed.hasMatch(), qPrintable(run.err));
    // Which of the two answers first can differ from run to run, so either serial may be listed,
    // but it must stand with the address named first on standard error.
    QVERIFY2(run.out.contains(QStringLiteral("7003,Hydrel HF,") + listed.captured(1) + ",") ||
            run.out.contains(QStringLiteral("7004,Hydrel HF,") + listed.captured(1) + ","),
        qPrintable(run.out));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc file has to be included below it;
// without that the meta-object would be missing at link time.
QTEST_MAIN(TestFinderLan)
#include "tst_finderlan.moc"
