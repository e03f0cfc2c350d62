// SPDX-License-Identifier: MIT
// The Remote Files tab driven as a user drives it, against a real FTP
// server standing in for a recorder's file service: find by time range,
// select with the mouse, download with a pause and a resume, cancel, and
// the reasons shown when a file cannot be had.

#include "scratchsettings.h"
#include "recordingtree.h"
#include "remotefilestab.h"
#include "utctime.h"
#include "vsftpdserver.h"
#include "wavfixture.h"
#include "wavmergetab.h"
#include "wavtestutil.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// Drives RemoteFilesTab through its widgets, found by object name, and checks what the window
// shows against the files on disk. initTestCase() builds one recording tree and serves it from two
// servers, one throttled so that transfers can be caught halfway; tests that need other
// recordings, or remove one, set up a tree and server of their own. init() gives each run an empty
// download folder, which lets the tests compare its whole listing. A download test goes through
// show(), findAll(), selectRows(), typeFolder() and a click on btnDownload, then polls until the
// transfers end.
class TestRemoteFilesTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void findAndDownloadWithPauseAndResume();
    void downloadTwoRecordersAndMerge();
    void cancelThenDownloadAgain();
    void failureTextPerFile();
    void recorderThatCannotBeListed_data();
    void recorderThatCannotBeListed();
    void refusedDownloadFolder_data();
    void refusedDownloadFolder();

private:
    // A minute of 16-bit samples at 4 kHz from the recorder, in Data.
    QString addRecording(RecordingTree& tree, const QDateTime& start, quint16 serial = 1001);
    void show(RemoteFilesTab& tab);
    // Finds the day's recordings on the server and waits for the list.
    void findAll(RemoteFilesTab& tab, const VsftpdServer& server, int expectedRows);
    // Selects rows [first, last] of the list: a click and a shift-click.
    void selectRows(RemoteFilesTab& tab, int first, int last);
    template <typename T>
    T* child(RemoteFilesTab& tab, const char* name)
    {
        T* w = tab.findChild<T*>(name);
        // Callers use the result straight away, so the name printed here is the clue when a widget
        // was renamed.
        if (!w)
            qWarning("no %s", name);
        return w;
    }
    void click(RemoteFilesTab& tab, const char* name)
    {
        QTest::mouseClick(child<QPushButton>(tab, name), Qt::LeftButton);
    }
    void typeFolder(RemoteFilesTab& tab, const QString& folder)
    {
        QLineEdit* edit = child<QLineEdit>(tab, "editDownloadFolder");
        // The tab remembers the last folder, so the field may start filled. Delete empties it even
        // when folder is empty and nothing is typed after.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, folder);
    }
    QString status(RemoteFilesTab& tab) { return child<QLabel>(tab, "labelStatus")->text(); }
    QStringList states(RemoteFilesTab& tab);
    QList<int> percents(RemoteFilesTab& tab);
    // Bytes in the download folder, working files included.
    qint64 bytesIn(const QString& dir) const;
    bool sameAsServer(const QString& localDir, const QString& name) const;

    // Declared before the tree and the servers, so destroyed after them: the folder is there as
    // long as anything serves from it.
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingTree> m_tree;
    // File names in order of start, so that index i is also row i of the list.
    QStringList m_inRange;
    VsftpdServer m_slow;
    VsftpdServer m_fast;
    std::unique_ptr<QTemporaryDir> m_out;
};

// Writes one mono file of 240,000 frames, 480,000 bytes of samples, and returns its name, or a
// null string when writing fails; callers look for that with contains(QString()) or isEmpty(). The
// start also seeds the noise, so recordings of different minutes differ and a mix-up between them
// shows in the byte comparison.
QString TestRemoteFilesTab::addRecording(RecordingTree& tree, const QDateTime& start, quint16 serial)
{
    WavFixture f;
    f.dir = tree.dataDir().toStdString();
    f.prefix = "HYD";
    f.serial = serial;
    f.start = start.toSecsSinceEpoch();
    f.rate = 4000;
    f.bits = 16;
    f.frames = 60 * 4000;
    f.signal = WavFixture::Noise;
    f.seed = quint64(start.toSecsSinceEpoch());
    return f.write() ? QString::fromStdString(f.fileName()) : QString();
}

void TestRemoteFilesTab::initTestCase()
{
    QVERIFY(useScratchSettings("tst_remotefilestab") && m_dir.isValid());

    m_tree.reset(new RecordingTree(m_dir.path()));
    for (int i = 0; i < 3; ++i)
        m_inRange << addRecording(*m_tree, utc(2020, 3, 1, 10, i));
    // The list takes it as a fourth recording of the day, so findAll() expects 4 rows from this
    // tree.
    m_inRange << m_tree->addRecording("HYD1001", utc(2020, 3, 1, 10, 3), 0, ".txt");
    QVERIFY(!m_inRange.contains(QString()));
    // Starts one second after the end of the range findAll() asks for, so a fifth row would mean
    // the upper limit is not kept.
    QVERIFY(!addRecording(*m_tree, utc(2020, 3, 2, 0, 0)).isEmpty()); // another day
    RecordingTree::openUp(m_dir.path());

    // Slow enough that downloads are still running when the test pauses them.
    VsftpdServer::Options slow;
    slow.maxRate = 160 * 1024;
    QVERIFY2(
        m_slow.start(m_tree->root(), VsftpdServer::recorderAddress(1), 21, slow), qPrintable(m_slow.errorString()));
    QVERIFY2(m_fast.start(m_tree->root(), VsftpdServer::recorderAddress(2)), qPrintable(m_fast.errorString()));
}

// Runs before each test function and each data row; resetting m_out removes the folder of the run
// before.
void TestRemoteFilesTab::init()
{
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_out->isValid());
}

// QVERIFY returns from the function it stands in, so a failure here marks the test as failed but
// the caller carries on; the same holds for findAll().
void TestRemoteFilesTab::show(RemoteFilesTab& tab)
{
    tab.resize(900, 700);
    tab.show();
    tab.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tab));
}

void TestRemoteFilesTab::findAll(RemoteFilesTab& tab, const VsftpdServer& server, int expectedRows)
{
    tab.setRecorder(QHostAddress(server.address()), QString());
    child<QDateTimeEdit>(tab, "editFrom")->setDateTime(utc(2020, 3, 1));
    child<QDateTimeEdit>(tab, "editTo")->setDateTime(utc(2020, 3, 1, 23, 59, 59));
    click(tab, "btnFind");
    auto* list = child<QTreeWidget>(tab, "treeRecordings");
    // Find is disabled while a search runs, so its coming back marks the end, whether by success
    // or failure; the row count tells which.
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(tab, "btnFind")->isEnabled(), 10000);
    QCOMPARE(list->topLevelItemCount(), expectedRows);
}

// visualItemRect() is in viewport coordinates, so the clicks go to viewport(), not to the tree.
// With first equal to last the shift-click lands on the same row and one row stays selected.
void TestRemoteFilesTab::selectRows(RemoteFilesTab& tab, int first, int last)
{
    auto* list = child<QTreeWidget>(tab, "treeRecordings");
    const QPoint a = list->visualItemRect(list->topLevelItem(first)).center();
    const QPoint b = list->visualItemRect(list->topLevelItem(last)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, b);
}

QStringList TestRemoteFilesTab::states(RemoteFilesTab& tab)
{
    QStringList out;
    auto* list = child<QTreeWidget>(tab, "treeDownloads");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(RemoteFilesTab::StateColumn);
    return out;
}

QList<int> TestRemoteFilesTab::percents(RemoteFilesTab& tab)
{
    QList<int> out;
    auto* list = child<QTreeWidget>(tab, "treeDownloads");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << qobject_cast<QProgressBar*>(list->itemWidget(list->topLevelItem(i), RemoteFilesTab::ProgressColumn))
                   ->value();
    return out;
}

qint64 TestRemoteFilesTab::bytesIn(const QString& dir) const
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        n += f.size();
    return n;
}

bool TestRemoteFilesTab::sameAsServer(const QString& localDir, const QString& name) const
{
    QFile f(localDir + "/" + name);
    return f.open(QIODevice::ReadOnly) && f.readAll() == m_tree->contents(name);
}

// The day's recordings listed with their start, length and size; three
// chosen, downloaded, paused (nothing more arrives), resumed, and each
// arriving byte for byte as the server has it.
void TestRemoteFilesTab::findAndDownloadWithPauseAndResume()
{
    RemoteFilesTab tab;
    show(tab);
    QVERIFY(!child<QPushButton>(tab, "btnFind")->isEnabled()); // no recorder yet
    findAll(tab, m_slow, 4);
    // Beside the UTC range the local time (the test runs half an hour off).
    QCOMPARE(child<QLabel>(tab, "labelFromLocal")->text(), QString("2020-03-01 05:30:00 local"));
    // The zone is UTC+05:30: 23:59:59 plus 5 h 30 min passes midnight, so the end of the range
    // shows as 2 March.
    QCOMPARE(child<QLabel>(tab, "labelToLocal")->text(), QString("2020-03-02 05:29:59 local"));
    QCOMPARE(status(tab), QString("4 recordings found."));

    auto* list = child<QTreeWidget>(tab, "treeRecordings");
    QStringList names, starts, lengths;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        names << row->text(RemoteFilesTab::NameColumn);
        starts << row->text(RemoteFilesTab::StartColumn);
        lengths << row->text(RemoteFilesTab::LengthColumn);
        QCOMPARE(row->data(RemoteFilesTab::SizeColumn, Qt::UserRole).toLongLong(),
            QFileInfo(m_tree->dataDir() + "/" + names.last()).size());
    }
    QCOMPARE(names, m_inRange);
    QCOMPARE(starts,
        (QStringList {"2020-03-01 10:00:00", "2020-03-01 10:01:00", "2020-03-01 10:02:00", "2020-03-01 10:03:00"}));
    // Until a file is here its length is not known, and not guessed.
    QCOMPARE(lengths, (QStringList {"\u2014", "\u2014", "\u2014", "\u2014"}));

    // Three rows, because that many run at once; in cancelThenDownloadAgain() a fourth has to
    // wait.
    selectRows(tab, 0, 2);
    typeFolder(tab, m_out->path());
    click(tab, "btnDownload");
    QCOMPARE(states(tab), (QStringList {"Downloading", "Downloading", "Downloading"}));
    QVERIFY(!child<QPushButton>(tab, "btnResume")->isEnabled());

    // Three files hold 1,440,000 bytes of samples, so 102,400 is about 7 % of them: enough to
    // prove that data flows, with plenty left to pause.
    QTRY_VERIFY_WITH_TIMEOUT(bytesIn(m_out->path()) > 100 * 1024, 10000);
    click(tab, "btnPause");
    QVERIFY(tab.isPaused());
    QCOMPARE(states(tab), (QStringList {"Paused", "Paused", "Paused"}));
    QVERIFY(child<QPushButton>(tab, "btnResume")->isEnabled());
    QVERIFY(!child<QPushButton>(tab, "btnPause")->isEnabled());
    QTest::qWait(300); // the aborted transfers end
    // The first count is taken after the aborted transfers have had time to write what was on its
    // way; taken at the click, such late bytes would look like a download that ignores the pause.
    const qint64 atPause = bytesIn(m_out->path());
    const int totalAtPause = child<QProgressBar>(tab, "progressTotal")->value();
    QVERIFY(totalAtPause > 0 && totalAtPause < 100);
    QTest::qWait(600);
    QCOMPARE(bytesIn(m_out->path()), atPause);
    QCOMPARE(states(tab), (QStringList {"Paused", "Paused", "Paused"})); // the aborts are no failures

    click(tab, "btnResume");
    QVERIFY(!tab.isPaused());
    QTRY_COMPARE_WITH_TIMEOUT(states(tab), (QStringList {"Done", "Done", "Done"}), 30000);
    QCOMPARE(percents(tab), (QList<int> {100, 100, 100}));
    QCOMPARE(child<QProgressBar>(tab, "progressTotal")->value(), 100);
    QCOMPARE(status(tab), QString("3 files downloaded."));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(sameAsServer(m_out->path(), m_inRange[i]), qPrintable(m_inRange[i]));
    // Nothing but the files themselves is left behind.
    QStringList expected = m_inRange.mid(0, 3);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    // Their headers give their exact lengths now.
    QCOMPARE(list->topLevelItem(2)->text(RemoteFilesTab::LengthColumn), QString("0:01:00"));
    QVERIFY(!child<QPushButton>(tab, "btnCancel")->isEnabled());

    // The folder is remembered for the next time.
    RemoteFilesTab next;
    // The first tab is still alive here, so the folder must have been saved while it was in use,
    // not when the tab is destroyed.
    QCOMPARE(next.findChild<QLineEdit*>("editDownloadFolder")->text(), m_out->path());
}

// What the console is for: the recordings of two recorders fetched, then
// merged into one file per minute, channel by channel as sox puts them
// side by side.
void TestRemoteFilesTab::downloadTwoRecordersAndMerge()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("a") && QDir(root.path()).mkpath("b"));
    RecordingTree treeA(root.filePath("a")), treeB(root.filePath("b"));
    QStringList a, b;
    for (int i = 0; i < 2; ++i) {
        // The serials keep the files of the two recorders apart, as both sets land in one download
        // folder and share their start times.
        a << addRecording(treeA, utc(2020, 3, 1, 12, i), 1001);
        b << addRecording(treeB, utc(2020, 3, 1, 12, i), 1002);
    }
    QVERIFY(!a.contains(QString()) && !b.contains(QString()));
    RecordingTree::openUp(root.path());
    VsftpdServer serverA, serverB;
    QVERIFY2(serverA.start(treeA.root(), VsftpdServer::recorderAddress(4)), qPrintable(serverA.errorString()));
    QVERIFY2(serverB.start(treeB.root(), VsftpdServer::recorderAddress(5)), qPrintable(serverB.errorString()));

    RemoteFilesTab files;
    show(files);
    typeFolder(files, m_out->path());
    for (const VsftpdServer* server : {&serverA, &serverB}) {
        findAll(files, *server, 2);
        selectRows(files, 0, 1);
        click(files, "btnDownload");
        // activeDownloads() reaches 0 on failure as well; the status line tells that both arrived.
        // It counts one batch: 2 again after the second recorder, not 4.
        QTRY_VERIFY_WITH_TIMEOUT(files.activeDownloads() == 0, 20000);
        QCOMPARE(status(files), QString("2 files downloaded."));
    }
    for (int i = 0; i < 2; ++i) {
        QFile fa(m_out->filePath(a[i])), fb(m_out->filePath(b[i]));
        QVERIFY(fa.open(QIODevice::ReadOnly) && fa.readAll() == treeA.contents(a[i]));
        QVERIFY(fb.open(QIODevice::ReadOnly) && fb.readAll() == treeB.contents(b[i]));
    }

    QTemporaryDir merged;
    WavMergeTab merge;
    merge.resize(1000, 700);
    merge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&merge));
    QLineEdit* input = merge.findChild<QLineEdit*>("editInput");
    QTest::keyClicks(input, m_out->path());
    QTest::keyClick(input, Qt::Key_Return);
    QTest::mouseClick(merge.findChild<QPushButton*>("btnFillFromInputs"), Qt::LeftButton);
    QLineEdit* output = merge.findChild<QLineEdit*>("editOutputFolder");
    output->selectAll();
    QTest::keyClicks(output, merged.path());
    QTest::mouseClick(merge.findChild<QPushButton*>("btnMerge"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!merge.isMerging(), 30000);
    QCOMPARE(merge.findChild<QLabel*>("labelStatus")->text(), QString("Merge complete: 2 files written."));
    QCOMPARE(merge.outputFiles().size(), 2);
    for (int i = 0; i < 2; ++i) {
        QByteArray ours, theirs;
        // sox strips both files to raw samples, so differences in the headers do not count.
        run("sox", {merge.outputFiles().at(i), "-t", "raw", "-"}, &ours);
        // -M gives each input channels of its own in the order named, so a must come first to
        // match the merge: recorder 1001 in channel 1, 1002 in channel 2.
        run("sox", {"-M", m_out->filePath(a[i]), m_out->filePath(b[i]), "-t", "raw", "-"}, &theirs);
        // 60 s at 4000 frames/s, 2 channels of 2 bytes: 960,000 bytes. The size is checked first,
        // since two empty outputs would compare equal.
        QCOMPARE(ours.size(), 60 * 4000 * 2 * 2);
        QVERIFY(ours == theirs);
    }
}

// Cancel stops everything at once, running or waiting, and leaves no
// pieces behind; what is downloaded next arrives whole.
void TestRemoteFilesTab::cancelThenDownloadAgain()
{
    RemoteFilesTab tab;
    show(tab);
    findAll(tab, m_slow, 4);
    selectRows(tab, 0, 3);
    typeFolder(tab, m_out->path());
    click(tab, "btnDownload");
    // Three transfers run at once and the fourth waits, so the pause and cancel below meet both
    // kinds.
    QCOMPARE(states(tab), (QStringList {"Downloading", "Downloading", "Downloading", "Waiting"}));
    QTRY_VERIFY_WITH_TIMEOUT(bytesIn(m_out->path()) > 0, 10000);
    click(tab, "btnPause");
    click(tab, "btnCancel");
    QCOMPARE(states(tab), (QStringList {"Cancelled", "Cancelled", "Cancelled", "Cancelled"}));
    // Cancelled files did not arrive: the total says so, not 100 %.
    QCOMPARE(child<QProgressBar>(tab, "progressTotal")->value(), 0);
    QCOMPARE(child<QProgressBar>(tab, "progressTotal")->text(), QStringLiteral("0% (4 not downloaded)"));
    QVERIFY(!child<QPushButton>(tab, "btnCancel")->isEnabled());
    // Time for a late piece of an aborted transfer to turn up and create a file again, which the
    // empty listing would then catch.
    QTest::qWait(500);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    selectRows(tab, 1, 1);
    // The tab was paused when it was cancelled and Resume is never clicked here, so this download
    // ends only if Cancel lifted the pause.
    click(tab, "btnDownload");
    QTRY_COMPARE_WITH_TIMEOUT(states(tab).last(), QString("Done"), 30000);
    // Cancelled rows stay and the new download is added after them, hence last() above.
    QCOMPARE(states(tab).mid(0, 4), (QStringList {"Cancelled", "Cancelled", "Cancelled", "Cancelled"}));
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList {m_inRange[1]});
    QVERIFY(sameAsServer(m_out->path(), m_inRange[1]));
    QCOMPARE(status(tab), QString("1 file downloaded."));

    // What ended leaves the list; the files stay.
    click(tab, "btnClearFinished");
    QCOMPARE(states(tab), QStringList());
    QVERIFY(!child<QPushButton>(tab, "btnClearFinished")->isEnabled());
    QVERIFY(sameAsServer(m_out->path(), m_inRange[1]));
    selectRows(tab, 2, 2);
    click(tab, "btnDownload");
    // The whole list is compared: one row, so the cleared downloads are gone for good and the
    // total below covers this file alone.
    QTRY_COMPARE_WITH_TIMEOUT(states(tab), QStringList {"Done"}, 30000);
    QCOMPARE(child<QProgressBar>(tab, "progressTotal")->value(), 100);
}

// A file gone from the recorder since it was listed fails on its own, with
// the server's reason; the others arrive.
void TestRemoteFilesTab::failureTextPerFile()
{
    // A tree of its own, since a file is removed from it; the shared one must keep what m_inRange
    // names.
    QTemporaryDir root;
    RecordingTree tree(root.path());
    const QString kept = addRecording(tree, utc(2020, 3, 1, 11, 0));
    const QString gone = addRecording(tree, utc(2020, 3, 1, 11, 1));
    RecordingTree::openUp(root.path());
    VsftpdServer server;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(3)), qPrintable(server.errorString()));

    RemoteFilesTab tab;
    show(tab);
    findAll(tab, server, 2);
    // After the listing and before the download, so the tab asks for a file that the server no
    // longer has.
    QVERIFY(QFile::remove(tree.dataDir() + "/" + gone));
    selectRows(tab, 0, 1);
    typeFolder(tab, m_out->path());
    click(tab, "btnDownload");
    QTRY_VERIFY_WITH_TIMEOUT(tab.activeDownloads() == 0, 20000);
    const QStringList s = states(tab);
    QCOMPARE(s.first(), QString("Done"));
    // The reason is vsftpd's own reply, so only its telling part is looked for, not the whole
    // text.
    QVERIFY2(s.last().startsWith("Failed: ") && s.last().contains("Failed to open file"), qPrintable(s.last()));
    QCOMPARE(status(tab), QString("1 file downloaded. 1 download failed; the list says why."));
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList {kept});
}

void TestRemoteFilesTab::recorderThatCannotBeListed_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << false
                             << "Could not list the recordings of 127.0.0.1: Connection refused to host 127.0.0.1.";
    // The search time-out is set to 700 ms in the test; the message shows it in whole seconds as 1
    // s.
    QTest::newRow("silent") << true << "The recorder did not answer for 1 s.";
}

// A recorder whose file service refuses or never speaks: said in the
// window's words with the connection's own reason, and the window stays
// usable.
void TestRemoteFilesTab::recorderThatCannotBeListed()
{
    QFETCH(bool, listening);
    QFETCH(QString, message);
    QTcpServer server; // accepts and says nothing
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Read before close(): serverPort() gives 0 once the server no longer listens. The closed port
    // is then one that nobody answers on, so a connection is refused; left open, the system
    // completes the connection and nothing is ever sent.
    const quint16 port = server.serverPort();
    if (!listening)
        server.close();

    RemoteFilesTab tab;
    show(tab);
    tab.setFtpPort(port);
    tab.setSearchTimeout(700);
    tab.setRecorder(QHostAddress::LocalHost, "1001");
    click(tab, "btnFind");
    QVERIFY(!child<QPushButton>(tab, "btnFind")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(tab, "btnFind")->isEnabled(), 10000);
    QCOMPARE(status(tab), message);
    QCOMPARE(child<QTreeWidget>(tab, "treeRecordings")->topLevelItemCount(), 0);
    QVERIFY(!child<QPushButton>(tab, "btnStopFind")->isEnabled());

    // Waiting on a silent recorder can be given up at once.
    if (listening) {
        // A minute, and the test does not wait for it, so only the Stop button can end this
        // search.
        tab.setSearchTimeout(60000);
        click(tab, "btnFind");
        QVERIFY(child<QPushButton>(tab, "btnStopFind")->isEnabled());
        click(tab, "btnStopFind");
        QVERIFY(child<QPushButton>(tab, "btnFind")->isEnabled());
        QVERIFY(!child<QPushButton>(tab, "btnStopFind")->isEnabled());
        QCOMPARE(status(tab), QStringLiteral("The search was stopped."));
    }

    tab.setRecorder(QHostAddress(), QString());
    QVERIFY(!child<QPushButton>(tab, "btnFind")->isEnabled());
    QCOMPARE(child<QLabel>(tab, "labelRecorder")->text(), QString("No recorder selected."));
}

void TestRemoteFilesTab::refusedDownloadFolder_data()
{
    QTest::addColumn<QString>("folder"); // relative to the test's folder
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << ""
                          << "Choose a download folder first.";
    QTest::newRow("missing") << "/none"
                             << "Cannot download into \"%1/none\": choose a folder that exists and that you may "
                                "write to.";
    QTest::newRow("a file") << "/file"
                            << "Cannot download into \"%1/file\": choose a folder that exists and that you may "
                               "write to.";
}

void TestRemoteFilesTab::refusedDownloadFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    // A plain file under the download folder for the "a file" row: the path exists but is not a
    // folder. The other rows do not use it.
    QFile file(m_out->filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    RemoteFilesTab tab;
    show(tab);
    findAll(tab, m_fast, 4);
    selectRows(tab, 0, 0);
    typeFolder(tab, folder.isEmpty() ? QString() : m_out->path() + folder);
    click(tab, "btnDownload");
    // arg() on a text without %1 makes Qt print a warning, so the "none" message is compared as it
    // is.
    QCOMPARE(status(tab), message.contains("%1") ? message.arg(m_out->path()) : message);
    QCOMPARE(child<QTreeWidget>(tab, "treeDownloads")->topLevelItemCount(), 0);
}

QTEST_MAIN(TestRemoteFilesTab)
#include "tst_remotefilestab.moc"
