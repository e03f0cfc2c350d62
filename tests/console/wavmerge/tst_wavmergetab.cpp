// SPDX-License-Identifier: MIT
// The WAV Merge tab driven as a user drives it: a folder typed in, the
// channel list filled and reordered with the mouse, Merge and Abort
// clicked; the files it makes compared with what sox makes of the inputs.

#include "scratchsettings.h"
#include "channeltablemodel.h"
#include "pelchanlist.h"
#include "smalltmpfs.h"
#include "utctime.h"
#include "wavfixture.h"
#include "wavmergetab.h"
#include "wavtestutil.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

// Samples as sox decodes them, interleaved: several inputs side by side.
QByteArray soxRaw(const QStringList& inputs)
{
    QStringList args;
    if (inputs.size() > 1)
        args << "-M";
    args << inputs << "-t"
         << "raw"
         << "-";
    QByteArray raw;
    run("sox", args, &raw);
    return raw;
}

} // namespace

class TestWavMergeTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void mergeLikeSox();
    void abortThenMergeAgain();
    void fileNotShownWholeBeforeItIs();
    void closingTheWindowAborts();
    void fullDisk();
    void cutShortRecordingNamed();
    void slotGoesOnInNextFile();
    void refusedBeforeMerging_data();
    void refusedBeforeMerging();
    void notRegularFilesRefused_data();
    void notRegularFilesRefused();

private:
    QString record(quint16 serial, const QString& start, int seconds, unsigned rate = 1000);
    void show(WavMergeTab& tab);
    // Shown, with the input folder added, the settings filled in from its
    // recordings and the output folder typed.
    void prepare(WavMergeTab& tab, const QString& outDir);
    template <typename T>
    T* child(WavMergeTab& tab, const char* name)
    {
        T* w = tab.findChild<T*>(name);
        if (!w)
            qWarning("no %s", name);
        return w;
    }
    void click(WavMergeTab& tab, const char* name) { QTest::mouseClick(child<QPushButton>(tab, name), Qt::LeftButton); }
    void type(WavMergeTab& tab, const char* name, const QString& text)
    {
        QLineEdit* edit = child<QLineEdit>(tab, name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QString status(WavMergeTab& tab) { return child<QLabel>(tab, "labelStatus")->text(); }
    void clickChannelCell(WavMergeTab& tab, int row);
    struct Shown
    {
        int value;
        int complete; // files complete when the bar took the value
    };
    QVector<Shown> mergeLookingEveryPass(WavMergeTab& tab);
    void checkProgress(WavMergeTab& tab, const QVector<Shown>& seen, int files);

    std::unique_ptr<QTemporaryDir> m_in;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestWavMergeTab::initTestCase()
{
    QVERIFY(useScratchSettings("tst_wavmergetab"));
}

void TestWavMergeTab::init()
{
    m_in.reset(new QTemporaryDir);
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_in->isValid() && m_out->isValid());
}

QString TestWavMergeTab::record(quint16 serial, const QString& start, int seconds, unsigned rate)
{
    WavFixture f;
    f.dir = m_in->path().toStdString();
    f.serial = serial;
    f.start = utc(start).toSecsSinceEpoch();
    f.rate = rate;
    f.bits = 24;
    f.frames = quint64(seconds) * rate;
    f.signal = WavFixture::Noise;
    return f.write() ? QString::fromStdString(f.path()) : QString();
}

void TestWavMergeTab::show(WavMergeTab& tab)
{
    tab.resize(1000, 700);
    tab.show();
    tab.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tab));
}

void TestWavMergeTab::prepare(WavMergeTab& tab, const QString& outDir)
{
    show(tab);
    type(tab, "editInput", m_in->path());
    click(tab, "btnAddInput");
    click(tab, "btnFillFromInputs");
    type(tab, "editOutputFolder", outDir);
}

void TestWavMergeTab::clickChannelCell(WavMergeTab& tab, int row)
{
    auto* view = child<QTableView>(tab, "tblChannelList");
    const QRect r = view->visualRect(view->model()->index(row, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// The tab looks at the file being written on its timer; here it looks
// after every pass of the merge, and each value the bar takes is kept with
// the number of files complete at that moment.
QVector<TestWavMergeTab::Shown> TestWavMergeTab::mergeLookingEveryPass(WavMergeTab& tab)
{
    QVector<Shown> seen;
    auto* look = tab.findChild<QTimer*>("timerMergeLook");
    if (!look) {
        qWarning("no timerMergeLook");
        return seen;
    }
    QMetaObject::Connection shown =
        connect(child<QProgressBar>(tab, "progressMerge"), &QProgressBar::valueChanged, this, [&](int value) {
            seen.push_back({value, int(tab.outputFiles().size())});
        });
    QTimer everyPass;
    everyPass.setInterval(0);
    connect(&everyPass, &QTimer::timeout, this, [&] { QMetaObject::invokeMethod(look, "timeout"); });
    click(tab, "btnMerge");
    everyPass.start();
    const bool ended = QTest::qWaitFor([&] { return !tab.isMerging(); }, 60000);
    disconnect(shown);
    if (!ended)
        qWarning("the merge did not end");
    return seen;
}

// The bar moves forward only, shows the progress within each file, and
// shows a file whole only once it is: its last pass written is not yet a
// whole file.
void TestWavMergeTab::checkProgress(WavMergeTab& tab, const QVector<Shown>& seen, int files)
{
    QVERIFY(!seen.isEmpty());
    const int steps = child<QProgressBar>(tab, "progressMerge")->maximum() / files;
    for (int i = 0; i < seen.size(); ++i) {
        QVERIFY2(seen[i].value < (seen[i].complete + 1) * steps || seen[i].complete == files,
            qPrintable(QString("%1 shown with %2 files complete").arg(seen[i].value).arg(seen[i].complete)));
        QVERIFY(i == 0 || seen[i].value >= seen[i - 1].value);
    }
    for (int file = 0; file < files; ++file)
        QVERIFY2(std::any_of(seen.begin(), seen.end(),
                     [&](const Shown& s) { return s.value > file * steps && s.value < (file + 1) * steps; }),
            qPrintable(QString("no progress shown within file %1").arg(file + 1)));
    QCOMPARE(seen.last().value, files * steps);
}

// Two slots of three recorders starting at their own seconds, and one
// recording of another length: each slot's file holds the recorders'
// samples at their times in the order of the channel list, exactly as sox
// puts them side by side when delayed to their times; the log appears in
// the window as the merger writes it, and a click on a file names it.
void TestWavMergeTab::mergeLikeSox()
{
    const QString a0 = record(1234, "2017-02-13 10:00:00", 60);
    const QString b0 = record(1235, "2017-02-13 10:00:02", 58);
    const QString c0 = record(1236, "2017-02-13 10:00:01", 59);
    const QString a1 = record(1234, "2017-02-13 10:01:00", 60);
    const QString b1 = record(1235, "2017-02-13 10:01:01", 60);
    const QString c1 = record(1236, "2017-02-13 10:01:00", 60);
    const QString shortOne = record(1236, "2017-02-13 10:02:00", 30);
    QVERIFY(!a0.isEmpty() && !b0.isEmpty() && !c0.isEmpty() && !a1.isEmpty() && !b1.isEmpty() && !c1.isEmpty() &&
        !shortOne.isEmpty());

    WavMergeTab tab;
    show(tab);
    QSignalSpy picked(&tab, &WavMergeTab::outputFileActivated);

    // The folder, typed; the same folder again adds nothing twice.
    type(tab, "editInput", m_in->path());
    QTest::keyClick(child<QLineEdit>(tab, "editInput"), Qt::Key_Return);
    type(tab, "editInput", m_in->path());
    click(tab, "btnAddInput");
    QCOMPARE(tab.inputFiles().size(), 7);
    QCOMPARE(child<QListWidget>(tab, "listInputs")->count(), 7);

    click(tab, "btnFillFromInputs");
    ChannelTableModel* channels = child<PelChanList>(tab, "channelList")->model();
    QCOMPARE(channels->deviceList(), (QList<quint16> {1234, 1235, 1236}));
    QCOMPARE(child<QDateTimeEdit>(tab, "editFrom")->dateTime(), utc("2017-02-13 10:00:00"));
    QCOMPARE(child<QDateTimeEdit>(tab, "editTo")->dateTime(), utc("2017-02-13 10:02:00"));
    // Beside the UTC time, the local one (the test runs half an hour off).
    QCOMPARE(child<QLabel>(tab, "labelFromLocal")->text(), QString("2017-02-13 15:30:00 local"));
    // The lengths differ: the slot length is the user's to give.
    auto* slot = child<QSpinBox>(tab, "spinSlotLength");
    slot->setFocus();
    QTest::keyClick(slot, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(slot, "1");
    QCOMPARE(slot->value(), 1);

    // Recorder 1236 moved to channel 2.
    clickChannelCell(tab, 2);
    QTest::mouseClick(child<QToolButton>(tab, "btnMoveUp"), Qt::LeftButton);
    QCOMPARE(channels->deviceList(), (QList<quint16> {1234, 1236, 1235}));

    type(tab, "editOutputFolder", m_out->path());
    click(tab, "btnMerge");
    QVERIFY(tab.isMerging());
    QVERIFY(!child<QPushButton>(tab, "btnMerge")->isEnabled());
    QVERIFY(child<QPushButton>(tab, "btnAbort")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isMerging(), 60000);

    // The last second of b1 and the short recording make a third slot.
    QCOMPARE(status(tab), QString("Merge complete: 3 files written."));
    const QString out0 = m_out->filePath("MERGED_20170213_100000.wav");
    const QString out1 = m_out->filePath("MERGED_20170213_100100.wav");
    const QString out2 = m_out->filePath("MERGED_20170213_100200.wav");
    QCOMPARE(tab.outputFiles(), (QStringList {out0, out1, out2}));
    QCOMPARE(child<QProgressBar>(tab, "progressMerge")->value(), 300);
    QCOMPARE(child<QProgressBar>(tab, "progressMerge")->maximum(), 300);

    QCOMPARE(run("soxi", {"-c", out0}), QString("3"));
    const QByteArray merged0 = soxRaw({out0});
    QCOMPARE(merged0.size(), 60000 * 3 * 3);
    QVERIFY(soxSigned(out0, 24) == soxAligned({a0, c0, b0}, {0, 1000, 2000}, 24));
    const QByteArray rest = soxAligned({a1, c1, b1}, {0, 0, 1000}, 24);
    QVERIFY(soxSigned(out1, 24) == rest.left(60000 * 9));
    QCOMPARE(run("soxi", {"-s", out2}), QString("30000"));
    // From 10:01:00: channel 1 has nothing left by 10:02:00 (c1 stands in
    // for its silence), channel 2 is the short recording, channel 3 b1's
    // last second.
    const QByteArray last = soxAligned({c1, shortOne, b1}, {0, 60000, 1000}, 24);
    QVERIFY(soxSigned(out2, 24) == last.mid(60000 * 9));

    // The whole log, as the merger wrote it.
    const QStringList logs = QDir(m_out->path()).entryList({"MERGELOG_*.txt"});
    QCOMPARE(logs.size(), 1);
    QFile log(m_out->filePath(logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    QVERIFY(logText.contains("Merge Complete!"));
    QVERIFY(logText.contains("\t\tChannel 1: no file of 1234, silence"));
    QCOMPARE(child<QPlainTextEdit>(tab, "textMergeLog")->toPlainText(), logText);

    // Picking a merged file: a click, or Return on the current one.
    auto* outputs = child<QListWidget>(tab, "listOutputs");
    QCOMPARE(outputs->count(), 3);
    QTest::mouseClick(
        outputs->viewport(), Qt::LeftButton, Qt::NoModifier, outputs->visualItemRect(outputs->item(1)).center());
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.at(0).at(0).toString(), out1);
    outputs->setCurrentRow(0);
    QTest::keyClick(outputs, Qt::Key_Return);
    QCOMPARE(picked.size(), 2);
    QCOMPARE(picked.at(1).at(0).toString(), out0);

    // Only the folders are remembered.
    WavMergeTab next;
    QCOMPARE(next.findChild<QLineEdit*>("editOutputFolder")->text(), m_out->path());
    QVERIFY(next.inputFiles().isEmpty());
}

// Abort takes effect between passes: the window answers during the merge,
// the slot under way is not listed as a file, and a new merge runs whole.
void TestWavMergeTab::abortThenMergeAgain()
{
    QStringList inputs;
    for (quint16 serial : {1001, 1002})
        for (const char* start : {"2020-01-01 00:00:00", "2020-01-01 00:01:00"})
            inputs << record(serial, start, 60, 8000);
    QVERIFY(!inputs.contains(QString()));

    WavMergeTab tab;
    show(tab);
    type(tab, "editInput", m_in->path());
    click(tab, "btnAddInput");
    click(tab, "btnFillFromInputs");
    QCOMPARE(child<QSpinBox>(tab, "spinSlotLength")->value(), 1);
    type(tab, "editOutputFolder", m_out->path());

    // The abort is clicked from a timer, which runs only if the merge lets
    // the event loop in while it works.
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (status(tab).startsWith("Merging MERGED_20200101_000000.wav (1 of 2)")) {
            poll.stop();
            click(tab, "btnAbort");
        }
    });
    click(tab, "btnMerge");
    poll.start();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isMerging(), 60000);
    QVERIFY(!poll.isActive());
    QCOMPARE(status(tab), QString("Merge aborted after 0 of 2 files. MERGED_20200101_000000.wav is incomplete."));
    QVERIFY(tab.outputFiles().isEmpty());
    QVERIFY(!QFileInfo::exists(m_out->filePath("MERGED_20200101_000100.wav")));
    const QString abortedLog = child<QPlainTextEdit>(tab, "textMergeLog")->toPlainText();
    QVERIFY(abortedLog.contains("Merge Aborted!"));
    // The log says what the status line says: the slot was not merged whole.
    QVERIFY2(abortedLog.contains("MERGED_20200101_000000.wav is incomplete: the merge was aborted after "),
        qPrintable(abortedLog));
    QVERIFY(!abortedLog.contains("MERGED_20200101_000000.wav merged."));
    QVERIFY(child<QPushButton>(tab, "btnMerge")->isEnabled());
    QVERIFY(!child<QPushButton>(tab, "btnAbort")->isEnabled());

    // The incomplete file keeps its name; the new one is written beside it.
    checkProgress(tab, mergeLookingEveryPass(tab), 2);
    if (QTest::currentTestFailed())
        return;
    auto* progress = child<QProgressBar>(tab, "progressMerge");
    QCOMPARE(progress->value(), progress->maximum());
    QCOMPARE(status(tab), QString("Merge complete: 2 files written."));
    QCOMPARE(tab.outputFiles(),
        (QStringList {m_out->filePath("MERGED_20200101_000000_2.wav"), m_out->filePath("MERGED_20200101_000100.wav")}));
    QVERIFY(soxRaw({tab.outputFiles().at(0)}) == soxRaw({inputs[0], inputs[2]}));
    QVERIFY(soxRaw({tab.outputFiles().at(1)}) == soxRaw({inputs[1], inputs[3]}));
    QVERIFY(!child<QPlainTextEdit>(tab, "textMergeLog")->toPlainText().contains("Merge Aborted!"));
}

// Two recorders, one of them kept in a folder whose name holds a comma:
// the size the tab expects, read from the plan in the log, counts only the
// other one's recording and is reached halfway through each file.
void TestWavMergeTab::fileNotShownWholeBeforeItIs()
{
    const QString second = m_in->filePath("Site B, mooring 2");
    QVERIFY(QDir().mkpath(second));
    for (const char* start : {"2020-01-01 00:00:00", "2020-01-01 00:01:00"}) {
        QVERIFY(!record(1001, start, 60, 8000).isEmpty());
        const QString moved = record(1002, start, 60, 8000);
        QVERIFY(QFile::rename(moved, second + "/" + QFileInfo(moved).fileName()));
    }
    WavMergeTab tab;
    show(tab);
    for (const QString& folder : {m_in->path(), second}) {
        type(tab, "editInput", folder);
        click(tab, "btnAddInput");
    }
    QCOMPARE(tab.inputFiles().size(), 4);
    click(tab, "btnFillFromInputs");
    type(tab, "editOutputFolder", m_out->path());
    checkProgress(tab, mergeLookingEveryPass(tab), 2);
    QCOMPARE(status(tab), QString("Merge complete: 2 files written."));
}

// Quitting cannot wait for a merge that runs inside the event loop.
void TestWavMergeTab::closingTheWindowAborts()
{
    for (quint16 serial : {1001, 1002})
        QVERIFY(!record(serial, "2020-01-01 00:00:00", 60, 8000).isEmpty());
    WavMergeTab tab;
    prepare(tab, m_out->path());
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (status(tab).startsWith("Merging")) {
            poll.stop();
            tab.close();
        }
    });
    click(tab, "btnMerge");
    poll.start();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isMerging(), 60000);
    QVERIFY(!poll.isActive());
    QVERIFY2(status(tab).startsWith("Merge aborted"), qPrintable(status(tab)));
}

// A write error ends the merge in the window's words and the writer's.
void TestWavMergeTab::fullDisk()
{
    SmallTmpfs fs(256);
    if (!fs.ok())
        QSKIP(qPrintable("no small file system: " + fs.error()));
    for (quint16 serial : {1234, 1235})
        QVERIFY(!record(serial, "2017-02-13 10:00:00", 60).isEmpty());
    WavMergeTab tab;
    prepare(tab, fs.path());
    click(tab, "btnMerge");
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isMerging(), 60000);
    QCOMPARE(status(tab),
        QString("The merge failed: Failed to write wav data.\nPlease ensure that there is space on "
                "the disk and that you have permission to write to the destination directory.\n"
                "MERGED_20170213_100000.wav is incomplete."));
    QVERIFY(tab.outputFiles().isEmpty());
    QVERIFY(child<QPushButton>(tab, "btnMerge")->isEnabled());
}

// A recording cut short on disk: the others go on to the slot's end, and
// the status names the short one.
void TestWavMergeTab::cutShortRecordingNamed()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60);
    const QString b = record(1235, "2017-02-13 10:00:00", 60);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QVERIFY(QFile::resize(b, QFileInfo(b).size() - 30000 * 3));
    WavMergeTab tab;
    prepare(tab, m_out->path());
    click(tab, "btnMerge");
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isMerging(), 60000);
    QCOMPARE(status(tab),
        QString("Merge complete: 1 file written. " + QFileInfo(b).fileName() +
            " holds less than its header says and is merged as far as it goes."));
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    QCOMPARE(tab.outputFiles(), QStringList(out));
    QVERIFY(soxSigned(out, 24) == soxAligned({a, b}, {0, 0}, 24));
    QCOMPARE(run("soxi", {"-s", out}), QString("60000"));
}

// A slot past what a WAV file holds (the limit lowered to 33 s of two
// 24-bit channels at 8 kHz) goes on in a file named by its first sample:
// the window lists both, says so when done and in the log, and its bar
// moves on while the second is written; the two read back as the slot.
void TestWavMergeTab::slotGoesOnInNextFile()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60, 8000);
    const QString b = record(1235, "2017-02-13 10:00:00", 60, 8000);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    WavMergeTab tab;
    tab.setOutputDataLimit(33 * 8000 * 6 + 100);
    prepare(tab, m_out->path());
    const QVector<Shown> seen = mergeLookingEveryPass(tab);
    const QString first = m_out->filePath("MERGED_20170213_100000.wav");
    const QString next = m_out->filePath("MERGED_20170213_100033.wav");
    QCOMPARE(tab.outputFiles(), (QStringList {first, next}));
    QCOMPARE(status(tab),
        QString("Merge complete: 2 files written. MERGED_20170213_100000.wav holds as much as a WAV file can; its "
                "slot goes on in MERGED_20170213_100033.wav."));
    const QString log = child<QPlainTextEdit>(tab, "textMergeLog")->toPlainText();
    QVERIFY2(log.contains("MERGED_20170213_100000.wav merged: 264000 samples, as many as a WAV file holds; the slot "
                          "goes on in MERGED_20170213_100033.wav."),
        qPrintable(log));
    QCOMPARE(child<QListWidget>(tab, "listOutputs")->count(), 2);

    int whileFirst = -1, whileNext = -1;
    for (int i = 0; i < seen.size(); ++i) {
        QVERIFY(i == 0 || seen[i].value >= seen[i - 1].value);
        int& during = seen[i].complete == 0 ? whileFirst : whileNext;
        if (seen[i].complete < 2)
            during = qMax(during, seen[i].value);
    }
    QVERIFY2(whileNext > whileFirst, qPrintable(QString("%1 then %2").arg(whileFirst).arg(whileNext)));

    QCOMPARE(run("soxi", {"-s", first}), QString("264000"));
    QCOMPARE(run("soxi", {"-s", next}), QString("216000"));
    QVERIFY(soxSigned(first, 24) + soxSigned(next, 24) == soxAligned({a, b}, {0, 0}, 24));
}

void TestWavMergeTab::refusedBeforeMerging_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("message");
    QTest::newRow("no inputs") << "inputs"
                               << "Add the recordings to merge: WAV files or a folder of them.";
    QTest::newRow("no channels") << "channels"
                                 << "Give the channels their recorders in the channel list.";
    QTest::newRow("channel without serial") << "serial"
                                            << "Every channel of the channel list needs a recorder's serial number.";
    QTest::newRow("recorder twice") << "twice"
                                    << "A recorder may have only one channel.";
    QTest::newRow("range backwards") << "range"
                                     << "The end of the time range lies before its start.";
    QTest::newRow("no output folder") << "output"
                                      << "Choose an output folder.";
    QTest::newRow("output folder missing") << "missing folder"
                                           << "Cannot write into \"%1/none\": choose an output folder that exists "
                                              "and that you may write to.";
}

// What cannot be merged is said before anything is written.
void TestWavMergeTab::refusedBeforeMerging()
{
    QFETCH(QString, missing);
    QFETCH(QString, message);
    QVERIFY(!record(1234, "2017-02-13 10:00:00", 60).isEmpty());
    WavMergeTab tab;
    show(tab);
    if (missing != "inputs") {
        type(tab, "editInput", m_in->path());
        click(tab, "btnAddInput");
    }
    if (missing != "channels")
        click(tab, "btnFillFromInputs");
    ChannelTableModel* channels = child<PelChanList>(tab, "channelList")->model();
    if (missing == "serial")
        channels->addDevice(0); // a row added and not yet given its serial
    if (missing == "twice")
        channels->addDevice(1234);
    if (missing == "range")
        child<QDateTimeEdit>(tab, "editTo")->setDateTime(utc("2017-02-13 09:00:00"));
    if (missing == "missing folder")
        type(tab, "editOutputFolder", m_out->path() + "/none");
    else if (missing != "output")
        type(tab, "editOutputFolder", m_out->path());
    else
        child<QLineEdit>(tab, "editOutputFolder")->clear();

    click(tab, "btnMerge");
    QVERIFY(!tab.isMerging());
    QCOMPARE(status(tab), message.contains("%1") ? message.arg(m_out->path()) : message);
    QTest::qWait(50);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(child<QPushButton>(tab, "btnMerge")->isEnabled());
}

void TestWavMergeTab::notRegularFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("typed"); // else put at a recording's name once it is in the list
    QTest::addColumn<QString>("why");
    QTest::newRow("fifo typed") << "fifo" << true << "";
    QTest::newRow("device typed") << "device" << true << "";
    QTest::newRow("fifo in a recording's place") << "fifo" << false << "not a regular file";
    QTest::newRow("folder in a recording's place") << "folder" << false << "a folder, not a file";
}

// A FIFO, a device or a folder where a recording is wanted is named and
// left out at once: nothing waits on it, the other recordings merge.
void TestWavMergeTab::notRegularFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, typed);
    QFETCH(QString, why);
    const QString a = record(1234, "2017-02-13 10:00:00", 60);
    const QString b = record(1235, "2017-02-13 10:00:00", 60);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    WavMergeTab tab;
    show(tab);
    if (typed) {
        QString odd = "/dev/null";
        if (kind == "fifo") {
            odd = m_in->filePath("REC1236_20170213_100000.wav");
            QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
        }
        type(tab, "editInput", odd);
        click(tab, "btnAddInput");
        QCOMPARE(status(tab),
            "\"" + odd + "\" is not a regular file: only WAV recordings, or a folder of them, can be merged.");
        QCOMPARE(tab.inputFiles(), QStringList());
        return;
    }
    type(tab, "editInput", m_in->path());
    click(tab, "btnAddInput");
    QCOMPARE(tab.inputFiles(), QStringList({a, b}));
    QVERIFY(QFile::remove(b));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(b).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(b));
    click(tab, "btnFillFromInputs");
    QCOMPARE(status(tab),
        "Channels, time range and slot length filled in from the recordings. 1 of them could not be read (" + b + ": " +
            why + ").");
    type(tab, "editOutputFolder", m_out->path());
    click(tab, "btnMerge");
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isMerging(), 60000);
    QCOMPARE(status(tab), QString("Merge complete: 1 file written. 1 recording was left out; the log says why."));
    QVERIFY(child<QPlainTextEdit>(tab, "textMergeLog")
                ->toPlainText()
                .contains("Error reading header data (" + why +
                    "). Please ensure this is a valid wav file. "
                    "Rejected file: " +
                    b));
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    QCOMPARE(tab.outputFiles(), QStringList(out));
    QVERIFY(soxSigned(out, 24) == soxAligned({a}, {0}, 24));
}

QTEST_MAIN(TestWavMergeTab)
#include "tst_wavmergetab.moc"
