// SPDX-License-Identifier: MIT
// The finder's window without a network: replies, status reports and
// user actions are fed to its handlers, boxes are answered by a catcher.

#include "fleet.h"
#include "mainwindow.h"
#include "modalcatcher.h"
#include "urlcatcher.h"
#include "windowtable.h"

#include "buildinfo.h"
#include "nevutil.h"
#include "pelaboutbox.h"
#include "plantedname.h"
#include "smalltmpfs.h"
#include "vantorconfigdialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include "pelnethostpane.h"
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <unistd.h>

// Drives a real MainWindow through its handlers, its controls and its controller's signals, and
// checks what the user would then see: rows, status colours, enabled buttons, boxes and exported
// text. Tests share no window; each builds its own. The usual order is to list a device with
// handleDeviceFound(), fix its colour with setStatus(), select its row, and then act. Listing must
// come first, because status reports are matched to rows by MAC address. A ModalCatcher or
// UrlCatcher has to be in place before the action whose box or web address it records.
Q_DECLARE_METATYPE(t_eDEVICE_TYPE)

namespace {

// Searches the model the view shows, so the index it returns carries the row as displayed, which
// is what the window's view slots take. The serial is read from column 2, but the index returned
// is in column 1 of that row. A serial that is not shown gives an invalid index.
QModelIndex viewIndexOfSerial(MainWindow& w, int serial)
{
    QAbstractItemModel* m = table(w)->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, 2).data().toInt() == serial)
            return m->index(r, 1);
    }
    return QModelIndex();
}

// A status report as the port checker gives it, once the window's own
// check of the device has answered (nothing listens here, so it fails at
// once); given before it, the report would be overwritten.
void setStatus(MainWindow& w, const NevDevice& dev, NevPort port, NevNetworkStatus status)
{
    // On a timeout QVERIFY leaves only this helper: the test is marked as failed, but its body
    // goes on without the report having been given.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The record is looked up afresh by MAC address at each poll. The device must
            // therefore have been listed before; otherwise the wait runs its full 5000 ms and
            // fails.
            const auto listed = w.tableModel().device(dev.netHostInfo().macAddress());
            return listed && listed->netStat() != NetStatusUnknown;
        },
        5000));
    w.handleStatus(dev, port, status);
}

// An unlisted device gives -1 instead of a null dereference, so the result can be compared or
// polled with QTRY_COMPARE whether or not the row exists.
NevNetworkStatus statusOf(MainWindow& w, uint8_t macByte)
{
    const auto dev = w.tableModel().device(mac(macByte));
    return dev ? dev->netStat() : NevNetworkStatus(-1);
}

// A file that cannot be opened gives a marker text, which then turns up in the output of the
// failed comparison. The file is opened without QIODevice::Text, so line ends are compared just as
// they were written.
QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

} // namespace

// QtTest runs the private slots in the order declared here, with initTestCase() once before the
// rest. A slot ending in _data is not a test of its own: it fills the table whose rows are fed one
// by one to the slot with the same name minus that ending. A test must be declared here to run at
// all.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startsEmptyWithTitleAndCount();
    void listsDevicesSortedBySerial();
    void serialsShownWithoutGrouping();
    void secondReplyKeepsOneRowAndTurnsItGray();
    void refreshTurnsRowsGrayAndKeepsThem();
    void clearEmptiesTableAndDisablesActions();
    void selectionEnablesActions_data();
    void selectionEnablesActions();
    void portCheckColoursTheStatusCell();
    void acceptedChangeUpdatesRowAndSaysSo();
    void unchangedOrUnknownChangeShowsNothing();
    void rejectionShowsTheErrorBox();
    void resetReplyGraysRowAndClearsSelection();
    void resetReplyOfUnlistedDeviceShowsNothing();
    void webButtonOpensTheDeviceAddress();
    void doubleClickOpensBrowserOrConfiguration_data();
    void doubleClickOpensBrowserOrConfiguration();
    void configureSendsOnlyWhenAccepted();
    void exportWritesTheList();
    void exportOfEmptyListWritesHeaderOnly();
    void exportToUnwritablePlaceShowsError_data();
    void exportToUnwritablePlaceShowsError();
    void exportNeverWritesThroughAPlantedName_data();
    void exportNeverWritesThroughAPlantedName();
    void exportToFullDiskLeavesNoList_data();
    void exportToFullDiskLeavesNoList();
    void exportButtonAsksForAFileName();
    void logoShowsTheAboutBox();
    void keysOpenWhatTheButtonsOpen_data();
    void keysOpenWhatTheButtonsOpen();
    void tableIsOneTabStopAndKeysRefreshAndQuit();
    void targetsFieldInTheKeyboardOrder();
    void resetAsksFirst();
    void rejectedChangeBringsTheDialogBack();
    void statusCellSaysWhatItsColourMeans();
    void webPageThatCannotOpenSaysSo();
    void addressColumnSortsByValue();
    void rowsShareOneHeight();
};

void TestMainWindow::initTestCase()
{
    // Registers the type at run time as well, which Qt needs in order to copy such an argument
    // into a queued signal.
    qRegisterMetaType<NevNetworkStatus>();
}

void TestMainWindow::startsEmptyWithTitleAndCount()
{
    MainWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Vantor v2.0.1"));
    QCOMPARE(child<QLabel>(w, "lblDevCount")->text(), QStringLiteral("(0)"));
    QVERIFY(!child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    // The window is not shown in this test, so isVisible() would be false for every child.
    // isHidden() is true only for a widget that was itself hidden.
    QVERIFY(child<QPushButton>(w, "btnSettings")->isHidden());
    QCOMPARE(child<QLabel>(w, "lblDeviceAction")->text(), QStringLiteral("Select a device in the list above."));
    // A sort proxy has to stand between the table and the device model. With it, a row number in
    // the view and one in tableModel() are different things, which several tests below depend on.
    QVERIFY(qobject_cast<QSortFilterProxyModel*>(table(w)->model()));
    QCOMPARE(table(w)->horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(table(w)->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table(w)->selectionMode(), QAbstractItemView::SingleSelection);
}

void TestMainWindow::listsDevicesSortedBySerial()
{
    MainWindow w;
    // The numbers are picked so that sorting them as text would show: that would give 1234, 4000,
    // 512, 7, 99 instead of 7, 99, 512, 1234, 4000.
    const int serials[5] = {1234, 7, 4000, 99, 512};
    // All five share one IP address. The last argument, which goes into the MAC address, is what
    // makes them five rows instead of one.
    for (int i = 0; i < 5; ++i)
        w.handleDeviceFound(device(serials[i], DEV_HYDREL_HF, "10.1.1.10", uint8_t(i + 1)));
    QCOMPARE(child<QLabel>(w, "lblDevCount")->text(), QStringLiteral("(5)"));
    // The outer parentheses keep the commas of the braced list from being read as further
    // arguments of the macro.
    QCOMPARE(shownSerials(w), (QList<int> {7, 99, 512, 1234, 4000}));
    // The model keeps discovery order; only the view sorts.
    QCOMPARE(w.tableModel().deviceList().first()->serial(), uint16_t(1234));
}

void TestMainWindow::serialsShownWithoutGrouping()
{
    // A user whose language groups thousands.
    const QLocale before;
    // A widget takes the default locale when it is constructed, so the change has to surround the
    // window's constructor. It is taken back at once because the default is shared by the whole
    // program and would leak into later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MainWindow w;
    QLocale::setDefault(before);
    w.handleDeviceFound(device(12345, DEV_HYDREL_HF, "10.1.1.10", 1));
    const QModelIndex serial = table(w)->model()->index(0, 2);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 looks up the delegate of a cell with itemDelegateForIndex(); Qt 5 does it with an
    // overload of itemDelegate().
    const auto* delegate = qobject_cast<QStyledItemDelegate*>(table(w)->itemDelegateForIndex(serial));
#else
    const auto* delegate = qobject_cast<QStyledItemDelegate*>(table(w)->itemDelegate(serial));
#endif
    QVERIFY(delegate);
    // The cell's data is a number and becomes text only in the delegate, so the delegate is what
    // has to be asked. A plain QStyledItemDelegate would write the int 12345 as 12.345 in this
    // locale.
    QCOMPARE(delegate->displayText(serial.data(), table(w)->locale()), QStringLiteral("12345"));
}

void TestMainWindow::secondReplyKeepsOneRowAndTurnsItGray()
{
    // The second address listens on port 21, so its check answers later,
    // through the event loop.
    QTcpServer ftp;
    // Port 21 is a privileged port, so by default on Linux this listen fails for an ordinary user.
    QVERIFY(ftp.listen(QHostAddress(QStringLiteral("127.0.0.2")), 21));
    MainWindow w;
    w.handleDeviceFound(device(1, DEV_HYDREL_HF, "10.1.1.10", 1));
    // The record passed here is a new object, not the listed one. That is enough, since the row is
    // found by its MAC address.
    setStatus(w, *device(1, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusUnreachable);
    QCOMPARE(statusOf(w, 1), NetStatusUnreachable);

    // Same MAC address through a second interface, with a new address.
    w.handleDeviceFound(device(1, DEV_HYDREL_HF, "127.0.0.2", 1));
    QCOMPARE(w.tableModel().numDevices(), 1);
    // Read before the event loop has run again, so the answer of the new check cannot have
    // replaced the gray yet.
    QCOMPARE(statusOf(w, 1), NetStatusUnknown);
    QCOMPARE(w.tableModel().device(mac(1))->netHostInfo().ipAddress(), ip("127.0.0.2"));
    QCOMPARE(child<QLabel>(w, "lblDevCount")->text(), QStringLiteral("(1)"));
    // QTRY_COMPARE runs the event loop, which lets the check of the second address finish.
    // Listening is enough for it to connect; the test does not have to take the connection.
    QTRY_COMPARE(statusOf(w, 1), NetStatusOk);
}

void TestMainWindow::refreshTurnsRowsGrayAndKeepsThem()
{
    MainWindow w;
    for (uint8_t i = 1; i <= 3; ++i) {
        w.handleDeviceFound(device(i, DEV_HYDREL_HF, "10.1.1.10", i));
        // Rows 1 and 3 start green and row 2 yellow, so the loop after the click shows that both
        // colours fall back to gray.
        setStatus(w, *device(i, DEV_HYDREL_HF, "10.1.1.10", i), PORT_FTP, i == 2 ? NetStatusUnreachable : NetStatusOk);
    }
    selectRowOfSerial(w, 2);
    QVERIFY(child<QGroupBox>(w, "gbDeviceActions")->isEnabled());

    auto* refresh = child<QPushButton>(w, "btnRefresh");
    refresh->click();
    // click() runs the connected slot before it returns, so the disabled state is seen before the
    // button comes back, which is waited for further down.
    QVERIFY(!refresh->isEnabled());
    QVERIFY(table(w)->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    QCOMPARE(w.tableModel().numDevices(), 3);
    for (uint8_t i = 1; i <= 3; ++i)
        QCOMPARE(statusOf(w, i), NetStatusUnknown);
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), 1000);
    // Nobody answers here: every row stays listed and gray.
    QTest::qWait(50);
    QCOMPARE(w.tableModel().numDevices(), 3);
    QCOMPARE(statusOf(w, 3), NetStatusUnknown);
}

void TestMainWindow::clearEmptiesTableAndDisablesActions()
{
    MainWindow w;
    w.handleDeviceFound(device(5, DEV_HYDREL_HF, "10.1.1.10", 1));
    w.handleDeviceFound(device(6, DEV_HYDREL_HF, "10.1.1.11", 2));
    selectRowOfSerial(w, 6);
    // Checked beforehand because the group box also starts out disabled. Without this line the
    // check after Clear would pass even if the selection had never enabled anything.
    QVERIFY(child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    QVERIFY(child<QLabel>(w, "lblDeviceAction")->text().endsWith(QStringLiteral(" Actions:")));

    child<QPushButton>(w, "btnClear")->click();
    QCOMPARE(w.tableModel().numDevices(), 0);
    QCOMPARE(table(w)->model()->rowCount(), 0);
    QCOMPARE(child<QLabel>(w, "lblDevCount")->text(), QStringLiteral("(0)"));
    QVERIFY(!child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    QCOMPARE(child<QLabel>(w, "lblDeviceAction")->text(), QStringLiteral("Select a device in the list above."));
}

// The web button needs a green row and a type with a web server, so the LF row has it off even
// when green. Configure and Reset need only a status other than gray: yellow and red rows keep
// both.
void TestMainWindow::selectionEnablesActions_data()
{
    // The column names and types must match the QFETCH lines of the test exactly. A type of the
    // program's own can be a column only once it is declared as a metatype.
    QTest::addColumn<t_eDEVICE_TYPE>("type");
    QTest::addColumn<NevNetworkStatus>("status");
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("configAndReset");
    QTest::newRow("HF green") << DEV_HYDREL_HF << NetStatusOk << true << true;
    QTest::newRow("AF green") << DEV_HYDREL_AF << NetStatusOk << true << true;
    QTest::newRow("base green") << DEV_BASE_CONTROLLER << NetStatusOk << true << true;
    QTest::newRow("LF green, no web server") << DEV_HYDREL_LF << NetStatusOk << false << true;
    QTest::newRow("HF yellow") << DEV_HYDREL_HF << NetStatusUnreachable << false << true;
    QTest::newRow("HF red") << DEV_HYDREL_HF << NetStatusNoAddress << false << true;
    QTest::newRow("HF gray") << DEV_HYDREL_HF << NetStatusUnknown << false << false;
}

void TestMainWindow::selectionEnablesActions()
{
    QFETCH(t_eDEVICE_TYPE, type);
    QFETCH(NevNetworkStatus, status);
    QFETCH(bool, web);
    QFETCH(bool, configAndReset);

    MainWindow w;
    w.handleDeviceFound(device(1234, type, "10.1.1.10", 1));
    // A second device with a lower serial sorts above the first. Serial 1234 is then row 1 in the
    // view but row 0 in the model, so a mix-up of the two would pick the wrong device.
    w.handleDeviceFound(device(1, DEV_HYDREL_HF, "10.1.1.11", 2));
    // For the gray row too, the window's own check is waited out first. Only then is the status
    // set back to unknown, and no later answer turns it yellow.
    setStatus(w, *device(1234, type, "10.1.1.10", 1), PORT_FTP, status);
    selectRowOfSerial(w, 1234);

    QVERIFY(child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    // The expected name is built from an empty PelNetHostInfo, so it can depend on nothing but
    // serial and type.
    QCOMPARE(child<QLabel>(w, "lblDeviceAction")->text(),
        QString::fromStdString(NevDevice(1234, type, PelNetHostInfo()).friendlyName()) + " Actions:");
    QCOMPARE(child<QPushButton>(w, "btnWebserver")->isEnabled(), web);
    QCOMPARE(child<QPushButton>(w, "btnConfig")->isEnabled(), configAndReset);
    QCOMPARE(child<QPushButton>(w, "btnReset")->isEnabled(), configAndReset);
}

void TestMainWindow::portCheckColoursTheStatusCell()
{
    // Loopback addresses of this test's own namespace: one listens on port
    // 21, one refuses; and a recorder without an address.
    QTcpServer ftp;
    QVERIFY(ftp.listen(QHostAddress(QStringLiteral("127.0.0.2")), 21));

    MainWindow w;
    w.handleDeviceFound(device(1, DEV_HYDREL_HF, "127.0.0.2", 1));
    w.handleDeviceFound(device(2, DEV_HYDREL_HF, "127.0.0.3", 2));
    w.handleDeviceFound(device(3, DEV_HYDREL_HF, "0.0.0.0", 3));
    QTRY_COMPARE(statusOf(w, 3), NetStatusNoAddress);
    QTRY_COMPARE(statusOf(w, 1), NetStatusOk);
    QTRY_COMPARE(statusOf(w, 2), NetStatusUnreachable);
    // setStatus() waits 5000 ms for a check to answer. A connection timeout raised beyond that
    // would make it fail wherever an address stays silent.
    QCOMPARE(w.portChecker().connectionTimeout(), 4000);
}

void TestMainWindow::acceptedChangeUpdatesRowAndSaysSo()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);

    // Created only after the row is set up, so that whatever it catches comes from the change
    // alone.
    ModalCatcher catcher;
    // Serial and MAC address are those of the listed device; only the IP address differs, so this
    // counts as a change of that row and not as a new device.
    auto changed = device(1234, DEV_HYDREL_HF, "10.1.1.77", 1);
    w.handleDeviceChanged(changed);
    // Read without any waiting: the box has been shown and answered by the time the handler
    // returns.
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Change Accepted"));
    QCOMPARE(catcher.caught[0].text, QStringLiteral("The device's configuration was changed successfully"));
    QCOMPARE(catcher.caught[0].icon, QMessageBox::Information);

    const auto listed = w.tableModel().device(mac(1));
    QCOMPARE(listed->netHostInfo().ipAddress(), ip("10.1.1.77"));
    // The listed record keeps the interface it was found through.
    QCOMPARE(listed->commsIfaceAddr(), ip("10.1.1.1"));
    QCOMPARE(shownSerials(w), QList<int> {1234});
    // Its port is checked again: nothing listens here, so it turns yellow.
    QTRY_COMPARE(statusOf(w, 1), NetStatusUnreachable);
}

void TestMainWindow::unchangedOrUnknownChangeShowsNothing()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    selectRowOfSerial(w, 1234);
    ModalCatcher catcher;
    // The same values as in the list, so there is nothing to announce and no box may appear.
    w.handleDeviceChanged(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    // A device that is not listed.
    w.handleDeviceChanged(device(99, DEV_HYDREL_HF, "10.1.1.99", 9));
    // Gives a box that would open late, through the event loop, the time to turn up before its
    // absence is checked.
    QTest::qWait(50);
    QVERIFY(catcher.caught.isEmpty());
    QCOMPARE(w.tableModel().numDevices(), 1);
    QVERIFY(child<QGroupBox>(w, "gbDeviceActions")->isEnabled());

    // Without a selection, a report about a listed device must not bring the actions back.
    table(w)->clearSelection();
    w.handleDeviceChanged(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    QVERIFY(!child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
}

void TestMainWindow::rejectionShowsTheErrorBox()
{
    MainWindow w;
    ModalCatcher catcher;
    const QString sentence = QStringLiteral(
        "The network configuration was rejected by Hydrel HF #1234.\n\nReason: The gateway address was invalid.");
    // Emitted by the controller instead of being passed to a handler, so the connection the window
    // makes to this signal is tested as well.
    emit w.controller().error(sentence);
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Vantor Error!"));
    QCOMPARE(catcher.caught[0].text, sentence);
    QCOMPARE(catcher.caught[0].icon, QMessageBox::Warning);
}

void TestMainWindow::resetReplyGraysRowAndClearsSelection()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);

    ModalCatcher catcher;
    emit w.controller().deviceReset(mac(1));
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Device Resetting"));
    QCOMPARE(catcher.caught[0].text, QStringLiteral("Hydrel HF #1234 is resetting. This may take up to two minutes."));
    // The row was green before. After the reply it stays listed but gray and unselected, so no
    // action is on offer until the user selects a row again.
    QCOMPARE(statusOf(w, 1), NetStatusUnknown);
    QVERIFY(table(w)->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(!child<QGroupBox>(w, "gbDeviceActions")->isEnabled());
    QCOMPARE(w.tableModel().numDevices(), 1);
}

void TestMainWindow::resetReplyOfUnlistedDeviceShowsNothing()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);
    ModalCatcher catcher;
    // The only listed device has MAC byte 1, so this reply matches no row. The green status and
    // the selection must both survive it.
    w.handleDeviceReset(mac(42));
    QTest::qWait(50);
    QVERIFY(catcher.caught.isEmpty());
    QCOMPARE(statusOf(w, 1), NetStatusOk);
    QVERIFY(!table(w)->selectionModel()->selectedIndexes().isEmpty());
}

void TestMainWindow::webButtonOpensTheDeviceAddress()
{
    // Has to exist before the click, as it is what receives the address instead of a browser.
    UrlCatcher browser;
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);
    child<QPushButton>(w, "btnWebserver")->click();
    QCOMPARE(browser.opened, QList<QUrl> {QUrl(QStringLiteral("http://10.1.1.10"))});
}

// The browser is expected only for a green row whose type has a web server. Each of the others
// opens the configuration dialog, the gray row included, even though the Configure button is
// disabled for gray.
void TestMainWindow::doubleClickOpensBrowserOrConfiguration_data()
{
    QTest::addColumn<t_eDEVICE_TYPE>("type");
    QTest::addColumn<NevNetworkStatus>("status");
    QTest::addColumn<bool>("browser");
    QTest::newRow("green with web server") << DEV_HYDREL_HF << NetStatusOk << true;
    QTest::newRow("green without web server") << DEV_HYDREL_LF << NetStatusOk << false;
    QTest::newRow("yellow") << DEV_BASE_CONTROLLER << NetStatusUnreachable << false;
    QTest::newRow("gray") << DEV_HYDREL_HF << NetStatusUnknown << false;
}

void TestMainWindow::doubleClickOpensBrowserOrConfiguration()
{
    QFETCH(t_eDEVICE_TYPE, type);
    QFETCH(NevNetworkStatus, status);
    QFETCH(bool, browser);

    UrlCatcher urls;
    MainWindow w;
    // Sorted by another column, so view and model rows differ.
    w.handleDeviceFound(device(300, DEV_HYDREL_HF, "10.1.1.30", 3));
    w.handleDeviceFound(device(100, type, "10.1.1.10", 1));
    w.handleDeviceFound(device(200, DEV_HYDREL_HF, "10.1.1.20", 2));
    setStatus(w, *device(100, type, "10.1.1.10", 1), PORT_FTP, status);
    table(w)->sortByColumn(3, Qt::DescendingOrder);

    ModalCatcher catcher;
    w.onTblDoubleClicked(viewIndexOfSerial(w, 100));
    // Lets anything that opens through the event loop arrive, so that both the expected and the
    // unexpected outcome can be checked.
    QTest::qWait(50);
    if (browser) {
        QCOMPARE(urls.opened, QList<QUrl> {QUrl(QStringLiteral("http://10.1.1.10"))});
        QVERIFY(catcher.caught.isEmpty());
    } else {
        QVERIFY(urls.opened.isEmpty());
        QCOMPARE(catcher.caught.size(), 1);
        QCOMPARE(catcher.caught[0].className, QStringLiteral("VantorConfigDialog"));
        QCOMPARE(catcher.caught[0].title,
            "Configure " + QString::fromStdString(NevDevice(100, type, PelNetHostInfo()).friendlyName()));
    }
    // An invalid index stands for no row at all. No check follows; the call only has to return
    // without touching a device.
    w.onTblDoubleClicked(QModelIndex());
}

void TestMainWindow::configureSendsOnlyWhenAccepted()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1, ADDR_MODE_DHCP));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1, ADDR_MODE_DHCP), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);

    // Cancel: the dialog goes away, nothing is accepted.
    QPointer<VantorConfigDialog> dialog;
    bool accepted = false;
    {
        // The block ends this catcher before the second one is made, so each click on Configure
        // has its own way of being answered.
        ModalCatcher catcher([&](QWidget* m) {
            dialog = qobject_cast<VantorConfigDialog*>(m);
            // Inside the lambda a failed QVERIFY returns from the lambda only, so the dialog would
            // be left without its answer.
            QVERIFY(dialog);
            connect(dialog, &VantorConfigDialog::configAccepted, [&] { accepted = true; });
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        child<QPushButton>(w, "btnConfig")->click();
    }
    QVERIFY(!accepted);
    // QTRY_VERIFY runs the event loop, so a deletion that is deferred to the loop is seen too.
    QTRY_VERIFY(dialog.isNull());

    // Send with DHCP: accepted at once, handed to the controller, deleted.
    {
        ModalCatcher catcher([&](QWidget* m) {
            dialog = qobject_cast<VantorConfigDialog*>(m);
            QVERIFY(dialog);
            connect(dialog, &VantorConfigDialog::configAccepted, [&] { accepted = true; });
            // The send button is recognised by its text. If the caption changes, nothing is
            // clicked here and the dialog stays unanswered.
            for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons()) {
                if (b->text() == QStringLiteral("Send to Device"))
                    b->click();
            }
        });
        child<QPushButton>(w, "btnConfig")->click();
    }
    QVERIFY(accepted);
    QTRY_VERIFY(dialog.isNull());
}

void TestMainWindow::exportWritesTheList()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1, ADDR_MODE_STATIC));
    w.handleDeviceFound(device(7, DEV_BASE_CONTROLLER, "10.1.1.7", 2, ADDR_MODE_DHCP));
    w.handleDeviceFound(device(99, NevUtil::deviceType("Hydrel LF"), "0.0.0.0", 3, ADDR_MODE_UNKNOWN));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is far longer than the four lines of the export. If the file were
    // overwritten without being cut short, the leftover x characters would make the comparison
    // fail.
    old.write(QByteArray(4096, 'x'));
    old.close();

    QVERIFY(w.exportToFile(path));
    // The lines come in the order of discovery, 1234, 7, 99, and not in the order the view shows,
    // 7, 99, 1234.
    QCOMPARE(readFile(path),
        QStringLiteral("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address\n"
                       "1234,Hydrel HF,10.1.1.10,255.255.255.0,10.1.1.254,10.1.1.253,Static,00:55:44:33:22:01\n"
                       "7,Base Controller,10.1.1.7,255.255.255.0,10.1.1.254,10.1.1.253,DHCP,00:55:44:33:22:02\n"
                       "99,Hydrel LF,0.0.0.0,255.255.255.0,10.1.1.254,10.1.1.253,Unknown,00:55:44:33:22:03\n"));
}

void TestMainWindow::exportOfEmptyListWritesHeaderOnly()
{
    MainWindow w;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.csv"));
    // An empty list is not an error: the export succeeds and the file still gets its header line.
    QVERIFY(w.exportToFile(path));
    QCOMPARE(readFile(path),
        QStringLiteral("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address\n"));
}

// The path is given relative to the temporary folder. Where the message contains %1, the test
// fills in the full path.
void TestMainWindow::exportToUnwritablePlaceShowsError_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/devices.csv")
                                    << QStringLiteral("The file could not be opened for writing.");
    QTest::newRow("a folder") << QStringLiteral("taken")
                              << QStringLiteral("The list was not written: %1 is not a regular file; only a regular "
                                                "file of yours is replaced.");
}

void TestMainWindow::exportToUnwritablePlaceShowsError()
{
    QFETCH(QString, relative);
    QFETCH(QString, message);
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    QTemporaryDir dir;
    // Made for both rows, though only the second one exports to it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    const QString path = dir.filePath(relative);

    ModalCatcher catcher;
    QVERIFY(!w.exportToFile(path));
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Export Error!"));
    // The message for the missing folder has no %1. arg() then returns it unchanged and Qt merely
    // logs a warning.
    QCOMPARE(catcher.caught[0].text, message.arg(path));
    QCOMPARE(catcher.caught[0].icon, QMessageBox::Critical);
    // False for a folder as well as for a missing path, so one check serves both rows.
    QVERIFY(!QFileInfo(path).isFile());
}

// The first column says what already stands under the export's name, the second gives the words in
// the box that explain the refusal. All but "foreign" are handed to PlantedName::plant(); the test
// sets that one up itself. The dangling link is refused like the others, even though it has no
// target to lose.
void TestMainWindow::exportNeverWritesThroughAPlantedName_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("why");
    QTest::newRow("link to a file") << "link to victim"
                                    << "is a link";
    QTest::newRow("link to a FIFO") << "link to fifo"
                                    << "is a link";
    QTest::newRow("dangling link") << "link to nowhere"
                                   << "is a link";
    QTest::newRow("FIFO") << "fifo"
                          << "is not a regular file";
    QTest::newRow("another user's file") << "foreign"
                                         << "belongs to another user";
}

void TestMainWindow::exportNeverWritesThroughAPlantedName()
{
    QFETCH(QString, planted);
    QFETCH(QString, why);
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.csv"));
    PlantedName name;
    const QByteArray mine = "Serial\n1\n";
    // An ordinary file with ordinary content, so its owner is the only thing that can make the
    // export refuse it.
    if (planted == "foreign") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mine);
        f.close();
        // Nobody's: the tests run as root, who may hand a file away.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    } else {
        QVERIFY(name.plant(planted, path));
    }

    ModalCatcher catcher;
    QVERIFY(!w.exportToFile(path));
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Export Error!"));
    // The arg() overload with two arguments fills %1 and %2 in one pass, so a percent sign in the
    // path cannot be taken for a placeholder.
    QCOMPARE(catcher.caught[0].text,
        QStringLiteral("The list was not written: %1 %2; only a regular file of yours is "
                       "replaced.")
            .arg(path, why));
    // Refusing is not enough: what stood there must be unchanged. The foreign file is compared by
    // its content; for the others PlantedName does the check.
    if (planted == "foreign")
        QCOMPARE(readFile(path).toUtf8(), mine);
    else
        QVERIFY(name.untouched());
    // Nothing left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList("devices.csv"));
}

void TestMainWindow::exportToFullDiskLeavesNoList_data()
{
    QTest::addColumn<bool>("earlierExport");
    QTest::newRow("new file") << false;
    QTest::newRow("over an earlier export") << true;
}

void TestMainWindow::exportToFullDiskLeavesNoList()
{
    QFETCH(bool, earlierExport);
    SmallTmpfs disk(64);
    // Where the small disk cannot be set up, the test is skipped with the disk's own reason
    // instead of failing.
    if (!disk.ok())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.path() + QStringLiteral("/devices.csv");
    const QByteArray earlier = "Serial,Device Type,IP Address\n1,Hydrel HF,10.1.1.1\n";
    // Leaving the block closes f and flushes its buffer, so the earlier export is on the disk
    // before the filler takes the remaining room.
    if (earlierExport) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(earlier), qint64(earlier.size()));
    }
    // Every byte left taken, so only the file's name would still fit.
    QFile filler(disk.path() + QStringLiteral("/filler"));
    // Unbuffered, so each write reports what the disk really took. With a buffer, 512 bytes would
    // be reported as written although they had only been copied to memory.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Ends at the first write that is short or returns -1, which is when the disk has no room
    // left.
    while (filler.write(QByteArray(512, 'f')) == 512) { }
    filler.close();

    MainWindow w;
    for (uint8_t i = 1; i <= 20; ++i)
        w.handleDeviceFound(device(i, DEV_HYDREL_HF, "10.1.1.10", i));
    ModalCatcher catcher;
    QVERIFY(!w.exportToFile(path));
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Export Error!"));
    QCOMPARE(catcher.caught[0].icon, QMessageBox::Critical);
    // Only the start of the text and the system's reason are checked. QVERIFY2 prints the whole
    // text if either is missing.
    QVERIFY2(
        catcher.caught[0].text.startsWith(QStringLiteral("The list could not be written to the file.\n\nReason: ")),
        qPrintable(catcher.caught[0].text));
    QVERIFY2(
        catcher.caught[0].text.contains(QStringLiteral("No space left on device")), qPrintable(catcher.caught[0].text));
    // The earlier export as it was, or nothing; no half-written file beside.
    if (earlierExport)
        QCOMPARE(readFile(path).toUtf8(), earlier);
    else
        QVERIFY(!QFile::exists(path));
    QStringList expected {QStringLiteral("filler")};
    // Put in front because the listing below is sorted by name and "devices.csv" comes before
    // "filler".
    if (earlierExport)
        expected.prepend(QStringLiteral("devices.csv"));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestMainWindow::exportButtonAsksForAFileName()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chosen.csv"));
    QString caption;
    QStringList filters;
    QStringList selected;
    // One catcher serves both clicks. This flag, read anew each time a dialog appears, makes it
    // reject the first and accept the second.
    bool cancel = true;
    ModalCatcher catcher([&](QWidget* m) {
        auto* fd = qobject_cast<QFileDialog*>(m);
        QVERIFY(fd);
        caption = fd->windowTitle();
        filters = fd->nameFilters();
        if (cancel) {
            fd->reject();
            return;
        }
        // The dialog lists the folder in the background and updates its
        // view and name field as the listing arrives: it is answered once
        // the chosen folder is listed, as a user would see it.
        auto* listing = fd->findChild<QFileSystemModel*>();
        // The model is a child of the dialog only when Qt draws the dialog itself; a native one
        // would stop the test here.
        QVERIFY(listing);
        // The dialog is the connection's context, so the connection ends with it. It is captured
        // by value because the pointer is local to the outer lambda, which has returned by the
        // time a folder is loaded.
        connect(listing, &QFileSystemModel::directoryLoaded, fd, [&, fd](const QString& loaded) {
            if (QDir(loaded) != QDir(dir.path()))
                return;
            // The signal can come for another folder first, such as the one the dialog starts in,
            // so the dialog is answered only for the temporary folder.
            selected = fd->selectedFiles();
            // accept() is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(fd, "accept");
        });
        // Selecting the file also moves the dialog to its folder and so starts the listing. The
        // connection above therefore has to be made first.
        fd->selectFile(path);
    });
    child<QPushButton>(w, "btnExport")->click();
    QCOMPARE(caption, QStringLiteral("Export CSV"));
    QCOMPARE(filters, QStringList {QStringLiteral("Comma Separated Values (*.csv)")});
    QVERIFY(!QFile::exists(path));

    cancel = false;
    child<QPushButton>(w, "btnExport")->click();
    QCOMPARE(selected, QStringList {path});
    QVERIFY(readFile(path).startsWith(QStringLiteral("Serial,Device Type")));
    QVERIFY(readFile(path).contains(QStringLiteral("1234,Hydrel HF,10.1.1.10")));
}

void TestMainWindow::logoShowsTheAboutBox()
{
    MainWindow w;
    // The texts are copied out while the box is open, since its labels may be gone once it has
    // been answered.
    QString appText;
    QString buildText;
    ModalCatcher catcher([&](QWidget* m) {
        QVERIFY(qobject_cast<PelAboutBox*>(m));
        appText = m->findChild<QLabel*>(QStringLiteral("appLabel"))->text();
        buildText = m->findChild<QLabel*>(QStringLiteral("buildLabel"))->text();
        m->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    child<QPushButton>(w, "btnLogoAbout")->click();
    QCOMPARE(appText, QStringLiteral("Vantor 2.0.1"));
    // The two literals are joined at compile time, so VANTOR_BUILD_STAMP has to be a string
    // literal.
    QCOMPARE(buildText, QStringLiteral("Build: " VANTOR_BUILD_STAMP));
    // Weekday, month, day, time, year.
    QVERIFY(QRegularExpression(QStringLiteral("^Build: \\w{3} \\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}$"))
                .match(buildText)
                .hasMatch());
}

void TestMainWindow::addressColumnSortsByValue()
{
    MainWindow w;
    const char* const addresses[] = {"10.81.1.200", "10.81.1.77", "9.255.255.255", "10.81.2.1", "10.81.1.8", "0.0.0.0"};
    for (int i = 0; i < 6; ++i)
        w.handleDeviceFound(device(uint16_t(i + 1), DEV_HYDREL_HF, addresses[i], uint8_t(i + 1)));
    const QStringList ascending {"0.0.0.0", "9.255.255.255", "10.81.1.8", "10.81.1.77", "10.81.1.200", "10.81.2.1"};
    QAbstractItemModel* m = table(w)->model();
    // Reads the address column again at each call, in the order the view shows at that moment.
    const auto shown = [m] {
        QStringList column;
        for (int r = 0; r < m->rowCount(); ++r)
            column << m->index(r, 3).data().toString();
        return column;
    };
    table(w)->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(shown(), ascending);
    table(w)->sortByColumn(3, Qt::DescendingOrder);
    QStringList descending = ascending;
    // Reversing gives the one right answer because no two addresses are equal, so there are no
    // ties to break.
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(shown(), descending);
    // A device that moves takes its place by its new address.
    w.handleDeviceFound(device(3, DEV_HYDREL_HF, "10.81.1.100", 3));
    table(w)->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(shown(), (QStringList {"0.0.0.0", "10.81.1.8", "10.81.1.77", "10.81.1.100", "10.81.1.200", "10.81.2.1"}));
}

void TestMainWindow::rowsShareOneHeight()
{
    MainWindow w;
    w.show();
    // Row heights and column widths are measured below, so the window is really laid out on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Long type names and addresses next to short ones.
    w.handleDeviceFound(device(1, DEV_BASE_CONTROLLER, "10.81.255.200", 1));
    w.handleDeviceFound(device(22, DEV_HYDREL_HF, "10.1.1.1", 2, ADDR_MODE_DHCP));
    w.handleDeviceFound(device(333, NevUtil::deviceType("Hydrel LF"), "0.0.0.0", 3, ADDR_MODE_UNKNOWN));
    QTest::qWait(400);
    QTableView* view = table(w);
    // A set keeps each height once, so a size of 1 means that all rows are equally high. An empty
    // table would give 0 and fail as well.
    QSet<int> heights;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        heights.insert(view->rowHeight(r));
    QCOMPARE(heights.size(), 1);
    // One line of text, and every text fits its column.
    const int line = view->fontMetrics().height();
    // A wrapped text would need at least two lines. With a font height of 17, for instance,
    // heights from 17 to 33 pass and 34 fails.
    QVERIFY2(*heights.begin() >= line && *heights.begin() < 2 * line, qPrintable(QString::number(*heights.begin())));
    const auto everyTextFits = [view] {
        // Starts at 1 because column 0 is the status cell, which speaks through its colour.
        for (int c = 1; c < 5; ++c) {
            for (int r = 0; r < view->model()->rowCount(); ++r) {
                const QString text = view->model()->index(r, c).data().toString();
                if (view->fontMetrics().horizontalAdvance(text) > view->columnWidth(c))
                    return false;
            }
        }
        return true;
    };
    QVERIFY(everyTextFits());
    // A device that answers again from a longer address widens its column.
    w.handleDeviceFound(device(22, DEV_HYDREL_HF, "100.100.100.100", 2, ADDR_MODE_DHCP));
    // Polled, because the column may be widened only after the event loop has run.
    QTRY_VERIFY(everyTextFits());
    // Emptied first: an old height left in the set would count as a second one if the rows had all
    // changed together.
    heights.clear();
    for (int r = 0; r < view->model()->rowCount(); ++r)
        heights.insert(view->rowHeight(r));
    QCOMPARE(heights.size(), 1);
}

namespace {

// The window shown and active, as a user has it: shortcuts need an
// active window.
bool activate(MainWindow& w)
{
    w.show();
    w.activateWindow();
    // activateWindow() only asks the window system, so the result is waited for. Callers must
    // check it, since the keys they send depend on it.
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

void TestMainWindow::keysOpenWhatTheButtonsOpen_data()
{
    // Key and modifiers travel as plain int and are cast back in the test. Keypad Enter carries
    // KeypadModifier because that is how Qt reports the real key.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens");
    QTest::newRow("Enter on a row: Configure")
        << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("VantorConfigDialog");
    QTest::newRow("keypad Enter: Configure")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("VantorConfigDialog");
    QTest::newRow("Ctrl+E: Export") << int(Qt::Key_E) << int(Qt::ControlModifier) << QStringLiteral("QFileDialog");
    QTest::newRow("F1: About") << int(Qt::Key_F1) << int(Qt::NoModifier) << QStringLiteral("PelAboutBox");
}

// With the focus on a selected row, each key opens what its button opens.
void TestMainWindow::keysOpenWhatTheButtonsOpen()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    MainWindow w;
    QVERIFY(activate(w));
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    // The row is made green because Configure is disabled for a gray one, and the two Enter rows
    // expect its dialog.
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);
    // The keys go to the table itself, as Enter has to act on its selected row.
    table(w)->setFocus();
    ModalCatcher catcher;
    QTest::keyClick(table(w), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Polled, because the key may open its dialog only once the event loop runs.
    QTRY_COMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].className, opens);
}

// Tab leaves the table for the buttons below (the arrows move within it);
// F5 refreshes as the button does; Ctrl+Q closes the window.
void TestMainWindow::tableIsOneTabStopAndKeysRefreshAndQuit()
{
    MainWindow w;
    QVERIFY(activate(w));
    for (uint8_t i = 1; i <= 3; ++i)
        w.handleDeviceFound(device(uint16_t(100 + i), DEV_HYDREL_HF, "10.1.1.10", i));
    for (uint8_t i = 1; i <= 3; ++i)
        setStatus(w, *device(uint16_t(100 + i), DEV_HYDREL_HF, "10.1.1.10", i), PORT_FTP, NetStatusOk);
    table(w)->setFocus();
    // The serials 101, 102 and 103 are view rows 0, 1 and 2. Starting at row 0, one press of Down
    // has to end at row 1.
    table(w)->setCurrentIndex(table(w)->model()->index(0, 1));
    QTest::keyClick(table(w), Qt::Key_Down);
    QCOMPARE(table(w)->currentIndex().row(), 1);
    // By default a QTableView uses Tab to step from cell to cell, so the focus gets out only if
    // the window has turned that off.
    QTest::keyClick(table(w), Qt::Key_Tab);
    QVERIFY2(QApplication::focusWidget() != table(w), "Tab stayed in the table: the buttons cannot be reached by keys");
    // The cast also gives null when no widget has the focus, so that case fails here too.
    QVERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()));

    // Sent to the window and not to the button, since the shortcut has to work wherever the focus
    // is.
    QTest::keyClick(&w, Qt::Key_F5);
    QVERIFY(!child<QPushButton>(w, "btnRefresh")->isEnabled());
    QCOMPARE(statusOf(w, 2), NetStatusUnknown);

    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.isVisible());
}

// The targets field sits between Refresh and Clear for Tab, as on screen,
// and has a mnemonic of its own.
void TestMainWindow::targetsFieldInTheKeyboardOrder()
{
    MainWindow w;
    QVERIFY(activate(w));
    auto* field = child<QLineEdit>(w, "editTargets");
    child<QPushButton>(w, "btnRefresh")->setFocus();
    // Sent to whichever widget really has the focus, so the step starts from Refresh only if
    // setFocus() took effect.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(w, "btnClear"));
    // The focus is on Clear by now, so finding it in the field again can only be the work of
    // Alt+A.
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), field);
}

// Reset asks first, naming the device; No sends nothing and leaves the
// row and its selection as they were.
void TestMainWindow::resetAsksFirst()
{
    MainWindow w;
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);
    ModalCatcher catcher([](QWidget* m) { ModalCatcher::answer(m, QMessageBox::No); });
    child<QPushButton>(w, "btnReset")->click();
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Reset Device?"));
    QCOMPARE(catcher.caught[0].text,
        QStringLiteral("Reset Hydrel HF #1234? It stops what it is doing and may take up to two minutes "
                       "to answer again."));
    // A reset reply would have turned the row gray and cleared the selection; after No both are as
    // before.
    QCOMPARE(statusOf(w, 1), NetStatusOk);
    QVERIFY(w.selectedDevice());
}

// A change the device refuses brings the dialog back with what the user
// typed and the device's reason, rather than an error box over nothing.
void TestMainWindow::rejectedChangeBringsTheDialogBack()
{
    MainWindow w;
    const auto dev = device(1234, DEV_HYDREL_HF, "10.1.1.10", 1, ADDR_MODE_DHCP);
    w.handleDeviceFound(dev);
    setStatus(w, *dev, PORT_FTP, NetStatusOk);
    selectRowOfSerial(w, 1234);
    // A copy with another gateway. Since it differs from the listed record, the second dialog can
    // match it only by keeping what was typed, not by reading the list again.
    PelNetHostInfo typed = dev->netHostInfo();
    typed.setGateway(ip("10.1.1.77"));
    const QString sentence = QStringLiteral(
        "The network configuration was rejected by Hydrel HF #1234.\n\nReason: The gateway address was invalid.");

    // Counts the dialogs. The first is filled in and sent, the second is read and closed; without
    // that reject() it would stay open.
    int shown = 0;
    PelNetHostInfo again;
    QString reason;
    ModalCatcher catcher([&](QWidget* m) {
        auto* dialog = qobject_cast<VantorConfigDialog*>(m);
        QVERIFY(dialog);
        auto* pane = dialog->findChild<PelNetHostPane*>();
        QVERIFY(pane);
        if (++shown == 1) {
            pane->setNetHostInfo(typed);
            for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons()) {
                if (b->text() == QStringLiteral("Send to Device"))
                    b->click();
            }
            // The device's answer comes once the request is out.
            QTimer::singleShot(0, &w, [&w, sentence] { emit w.controller().error(sentence); });
            return;
        }
        // Copied out now, because the pane belongs to the dialog that is about to close.
        again = pane->netHostInfo();
        auto* label = pane->findChild<QLabel*>(QStringLiteral("lblErrorDisplay"));
        // isVisibleTo() asks whether the label would be seen inside the dialog, whatever the state
        // of the dialog itself.
        QVERIFY(label && label->isVisibleTo(dialog));
        reason = label->text();
        dialog->reject();
    });
    child<QPushButton>(w, "btnConfig")->click();
    // The refusal comes from a timer, after the first dialog has been answered, so the second can
    // appear only while the event loop runs.
    QTRY_COMPARE(shown, 2);
    QVERIFY(again == typed);
    QCOMPARE(reason, sentence);
    // Both dialogs are in this list as well, so an error box is looked for by its title and not by
    // the number caught.
    for (const CaughtBox& box : catcher.caught)
        QVERIFY(box.title != QStringLiteral("Vantor Error!"));
}

// The status header gives every colour's meaning; gray says that a
// device that did not answer the last Refresh stays listed.
void TestMainWindow::statusCellSaysWhatItsColourMeans()
{
    MainWindow w;
    // Asked of the model the view shows, so the text also has to get through the sort proxy.
    const QString legend = table(w)->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString();
    for (const char* colour : {"Green:", "Yellow:", "Red:", "Gray:"})
        QVERIFY2(legend.contains(QLatin1String(colour)), qPrintable(legend));
    QVERIFY2(legend.contains(QLatin1String("Gray: no answer since the last Refresh, or its check is under way; it "
                                           "stays listed until Clear.")),
        qPrintable(legend));
    // A device that did not answer the last Refresh says so in its row.
    w.handleDeviceFound(device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    setStatus(w, *device(1234, DEV_HYDREL_HF, "10.1.1.10", 1), PORT_FTP, NetStatusOk);
    w.refresh();
    // The only device listed is row 0. The tip is read straight after refresh(), before any reply
    // could be handled.
    const QString tip = table(w)->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QLatin1String("no answer since the last Refresh")) && tip.contains(QLatin1String("Clear")),
        qPrintable(tip));
}

namespace {

// A desktop that cannot open web pages: its handler has no such slot, so
// opening fails as it does with no browser installed, and none starts.
class NoBrowser : public QObject
{
public:
    // A handler set for a scheme replaces the desktop's own. Calling a slot that does not exist
    // fails, and that failure is what the window has to notice.
    NoBrowser() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "noSuchSlot"); }
    // The registration holds for the whole program, so it is taken back before the object it
    // points to is gone.
    ~NoBrowser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
};

} // namespace

void TestMainWindow::webPageThatCannotOpenSaysSo()
{
    MainWindow w;
    NoBrowser desktop;
    ModalCatcher catcher;
    // Has to come before the call that logs the warning. QtTest also fails the test if the
    // expected message does not appear, which confirms that the handler above was really tried.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("noSuchSlot")));
    // The record is passed in directly and is not in the list, so neither a row nor a status is
    // needed here.
    w.openDeviceWebserver(*device(1234, DEV_HYDREL_HF, "10.1.1.10", 1));
    QCOMPARE(catcher.caught.size(), 1);
    QCOMPARE(catcher.caught[0].title, QStringLiteral("Web Page Not Opened"));
    QVERIFY2(catcher.caught[0].text.contains(QLatin1String("http://10.1.1.10")), qPrintable(catcher.caught[0].text));
}

// Makes the application object, runs the slots of the class and returns the number of failures.
// The moc output is included below because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
