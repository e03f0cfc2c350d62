// SPDX-License-Identifier: MIT
// The Local Logging page offscreen against a simulated recorder on the
// private LAN: settings go to the recorder and come back as it kept them,
// and its stream is logged into files checked sample by sample.

#include "scratchsettings.h"
#include "consolewindow.h"
#include "countedsamples.h"
#include "levelmeterwidget.h"
#include "livesoundpane.h"
#include "localloggingtab.h"
#include "logsession.h"
#include "modalcatcher.h"
#include "nevtagkey.h"
#include "peldutycyclepane.h"
#include "pelspecrumprocpane.h"
#include "pelrecordcontrols.h"
#include "pelwavsettingspane.h"
#include "recordingtree.h"
#include "recsimrunner.h"
#include "remotefilestab.h"
#include "samplerateselector.h"
#include "ui_peldutycyclepane.h"
#include "ui_pelspecrumprocpane.h"
#include "ui_pelrecordcontrols.h"
#include "ui_pelwavsettingspane.h"
#include "utctime.h"
#include "vsftpdserver.h"
#include "wavfixture.h"
#include "wavmergetab.h"
#include "wavtestutil.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTreeWidget>
#include <QMessageBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const int kRate = 8000;

QJsonObject recorder(int serial, int n, const QJsonObject& extra = {})
{
    QJsonObject r {
        {"serial", serial}, {"type", 5}, {"ip", RecSimRunner::fleetAddress(n).toString()}, {"mask", "255.255.0.0"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

template <typename T>
T* child(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning() << "no widget" << name;
    return found;
}

bool pickRecorder(ConsoleWindow& w, int serial)
{
    if (!QTest::qWaitFor([&] { return w.recorders().rowCount() > 0; }, 10000))
        return false;
    const auto& devices = w.recorders().devices();
    for (int row = 0; row < devices.size(); ++row) {
        if (devices.at(row)->serial() != serial)
            continue;
        QListView* view = w.recorderView();
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(w.recorders().index(row)).center());
        return QTest::qWaitFor([&] { return w.deviceController().commandController()->isConnected(); }, 5000);
    }
    return false;
}

// The window shown on the recorder, its page logging into the folder.
bool openOn(ConsoleWindow& w, int serial, const QString& folder)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !pickRecorder(w, serial))
        return false;
    w.localLoggingTab()->setOutputFolder(folder);
    return true;
}

// Picks the entry with this item data by keys, as a user would: focus the
// box and step through it.
bool chooseByKeys(QComboBox* box, int data)
{
    const int target = box->findData(data);
    if (target < 0)
        return false;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < target; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    return box->currentIndex() == target;
}

void typeInto(QWidget& w, const char* name, const QString& text)
{
    auto* edit = child<QLineEdit>(w, name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Bytes in a folder, working files included.
qint64 bytesIn(const QString& dir)
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        n += f.size();
    return n;
}

// A minute of 24-bit noise from a recorder, for the merge.
QString record(const QString& dir, quint16 serial, const char* start)
{
    WavFixture f;
    f.dir = dir.toStdString();
    f.serial = serial;
    f.start = utc(QString::fromLatin1(start)).toSecsSinceEpoch();
    f.rate = 8000;
    f.bits = 24;
    f.frames = 60 * 8000;
    f.signal = WavFixture::Noise;
    return f.write() ? QString::fromStdString(f.path()) : QString();
}

// The recorder's stored settings as the simulator lists them.
QJsonObject storedSettings(RecSimRunner& sim, int serial)
{
    QString answer;
    if (!sim.command(QStringLiteral("list"), &answer))
        return {};
    for (const QString& line : answer.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject r = QJsonDocument::fromJson(line.toUtf8()).object();
        if (r.value("serial").toInt() == serial)
            return r.value("jobSettings").toObject();
    }
    return {};
}

} // namespace

class TestLocalLoggingTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appliedSettingsComeBackConfirmed();
    void logsTenSecondsAcrossADrop();
    void unreachableStreamEndsTheRun();
    void closingAsksAndDoesWhatItSays_data();
    void closingAsksAndDoesWhatItSays();
    void settingsNotReportedAreShownSo();

private:
    // Finds the recordings of the FTP server in the window's Remote Files
    // page and downloads all three into the folder.
    bool startDownloads(ConsoleWindow& w, const QString& folder);

    QTemporaryDir m_served;
    std::unique_ptr<RecordingTree> m_tree;
    QStringList m_recordings;
    VsftpdServer m_ftp;
    QTemporaryDir m_mergeInputs;
};

void TestLocalLoggingTab::initTestCase()
{
    QVERIFY(useScratchSettings());
    if (!RecSimRunner::lanAvailable())
        return;

    // For closing the window while work goes on: a file service slow
    // enough that its downloads are still running, clear of the recorders'
    // addresses.
    m_tree = std::make_unique<RecordingTree>(m_served.path());
    for (int minute = 0; minute < 3; ++minute) {
        WavFixture f;
        f.dir = m_tree->dataDir().toStdString();
        f.prefix = "HYD";
        f.serial = 1001;
        f.start = utc(2020, 3, 1, 10, minute).toSecsSinceEpoch();
        f.rate = 4000;
        f.bits = 16;
        f.frames = 60 * 4000;
        f.signal = WavFixture::Noise;
        QVERIFY(f.write());
        m_recordings << QString::fromStdString(f.fileName());
    }
    RecordingTree::openUp(m_served.path());
    VsftpdServer::Options slow;
    slow.maxRate = 48 * 1024;
    QVERIFY2(
        m_ftp.start(m_tree->root(), VsftpdServer::recorderAddress(200), 21, slow), qPrintable(m_ftp.errorString()));
}

bool TestLocalLoggingTab::startDownloads(ConsoleWindow& w, const QString& folder)
{
    RemoteFilesTab* files = w.remoteFilesTab();
    w.tabs()->setCurrentWidget(files);
    files->setRecorder(QHostAddress(m_ftp.address()), QString());
    child<QDateTimeEdit>(*files, "editFrom")->setDateTime(utc(2020, 3, 1));
    child<QDateTimeEdit>(*files, "editTo")->setDateTime(utc(2020, 3, 1, 23, 59, 59));
    auto* find = child<QPushButton>(*files, "btnFind");
    QTest::mouseClick(find, Qt::LeftButton);
    auto* list = child<QTreeWidget>(*files, "treeRecordings");
    if (!QTest::qWaitFor([&] { return find->isEnabled(); }, 10000) || list->topLevelItemCount() != 3)
        return false;
    list->selectAll();
    typeInto(*files, "editDownloadFolder", folder);
    QTest::mouseClick(child<QPushButton>(*files, "btnDownload"), Qt::LeftButton);
    return files->activeDownloads() == 3;
}

// The panes show what the recorder holds; Apply sends the user's changes
// and the page says what the recorder kept, including a setting it would
// not take as sent.
void TestLocalLoggingTab::appliedSettingsComeBackConfirmed()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(2001, 0,
        {{"jobSettings",
            QJsonObject {{"wav_sample_rate", 128000}, {"wav_bit_depth", 24}, {"wav_gain", 12}, {"wav_log_mode", 1},
                {"wav_log_len", 10}}}}));
    // The simulator lists stored settings by key number.
    const QString rateKey = QString::number(TAG_WAV_SAMPLE_RATE);
    const QString gainKey = QString::number(TAG_WAV_GAIN);
    const QString lengthKey = QString::number(TAG_WAV_LOG_LEN);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(pickRecorder(w, 2001));
    LocalLoggingTab* tab = w.localLoggingTab();
    auto* rate = child<SampleRateSelector>(*tab, "cbSampleRate");
    auto* wav = tab->findChild<PelWavSettingsPane*>();
    QVERIFY(rate && wav);
    QTRY_COMPARE_WITH_TIMEOUT(int(rate->sampleRate()), 128000, 5000);
    QCOMPARE(wav->ui->cbGain->currentData().toInt(), 12);
    QCOMPARE(wav->ui->sbFileLen->value(), 10);

    QVERIFY(chooseByKeys(rate, 64000));
    QVERIFY(chooseByKeys(wav->ui->cbGain, 30));
    wav->ui->sbFileLen->setFocus();
    wav->ui->sbFileLen->selectAll();
    QTest::keyClicks(wav->ui->sbFileLen, "5");
    QTest::keyClick(wav->ui->sbFileLen, Qt::Key_Enter);
    QCOMPARE(wav->ui->sbFileLen->value(), 5);
    QTest::mouseClick(child<QPushButton>(*tab, "btnApply"), Qt::LeftButton);

    auto* confirmed = child<QLabel>(*tab, "lblConfirmed");
    QTRY_VERIFY_WITH_TIMEOUT(confirmed->text().startsWith(QLatin1String("Confirmed by the recorder")), 5000);
    // In the panes' own words, with units.
    for (const char* kept : {"Sample Rate = 64000 S/s", "Gain = 30 dB", "Log File Length = 5 min"})
        QVERIFY2(confirmed->text().contains(QLatin1String(kept)), qPrintable(confirmed->text()));
    const QJsonObject stored = storedSettings(sim, 2001);
    QVERIFY2(stored.value(rateKey).toInt() == 64000 && stored.value(gainKey).toInt() == 30 &&
            stored.value(lengthKey).toInt() == 5,
        qPrintable(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    // Settings the recorder never held and the user left alone are not sent.
    QVERIFY2(!stored.contains(QString::number(TAG_DUTY_CYCLE_TIME)),
        qPrintable(QJsonDocument(stored).toJson(QJsonDocument::Compact)));

    // A recorder that refuses the setup keeps its settings, and says so.
    QVERIFY(sim.command("set 2001 jobSetupReject true"));
    QVERIFY(chooseByKeys(wav->ui->cbGain, 6));
    QTest::mouseClick(child<QPushButton>(*tab, "btnApply"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(confirmed->text().contains(QLatin1String("rejected")), 5000);
    QCOMPARE(storedSettings(sim, 2001).value(gainKey).toInt(), 30);
}

// Ten seconds of the counter signal into files of four seconds, with the
// connection dropped on the way: every file holds unbroken samples that
// start on a second, the drop is told and ridden out, and the files' gaps
// are real ones (the recorder's clock ran on).
void TestLocalLoggingTab::logsTenSecondsAcrossADrop()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(2101, 0,
        {{"streamRate", kRate}, {"streamBits", 24}, {"streamByteOrder", "little"}, {"streamSignal", "counter"},
            {"streamClock", "recorder"}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir out;
    QVERIFY(out.isValid());

    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(pickRecorder(w, 2101));
    LocalLoggingTab* tab = w.localLoggingTab();
    auto* folder = child<QLineEdit>(*tab, "leOutputFolder");
    folder->selectAll();
    QTest::keyClicks(folder, out.path());
    auto* length = child<QSpinBox>(*tab, "sbLocalFileLength");
    length->selectAll();
    QTest::keyClicks(length, "4");
    QCOMPARE(length->value(), 4);

    auto* startStop = child<QPushButton>(*tab, "btnStartStop");
    QTest::mouseClick(startStop, Qt::LeftButton);
    QVERIFY2(tab->isLogging(), qPrintable(child<QLabel>(*tab, "lblLogStatus")->text()));
    QCOMPARE(startStop->text(), QStringLiteral("&Stop Logging"));
    auto* log = child<QPlainTextEdit>(*tab, "txtLoggingLog");
    QTRY_VERIFY_WITH_TIMEOUT(tab->logSession()->fileSeconds() >= 2, 10000);
    QVERIFY(sim.command("stream drop 2101"));
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QLatin1String("Data again")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tab->logSession()->elapsedMs() >= 10000, 15000);
    // One time display, the file's; the run's time in its tooltip.
    QVERIFY(tab->findChildren<QLabel*>(QStringLiteral("lblElapsed")).isEmpty());
    const QLabel* display = tab->findChild<PelRecordControls*>()->ui->label;
    QVERIFY2(display->toolTip().contains(QLatin1String("logging for 00:00:")), qPrintable(display->toolTip()));
    LevelMeterWidget* meter = tab->findChild<LiveSoundPane*>()->levelMeter();
    QCOMPARE(meter->channelCount(), 1);
    QTest::mouseClick(startStop, Qt::LeftButton);
    QVERIFY(!tab->isLogging());
    QCOMPARE(startStop->text(), QStringLiteral("&Start Logging"));
    // Stopped, the meter shows no level it no longer hears.
    QCOMPARE(meter->channelCount(), 0);
    QVERIFY2(log->toPlainText().contains(QLatin1String("The stream connection has been lost!")),
        qPrintable(log->toPlainText()));

    QStringList files;
    for (const QString& f : QDir(out.path()).entryList({"*.wav"}, QDir::Files, QDir::Name))
        files << QDir(out.path()).filePath(f);
    QVERIFY2(files.size() >= 3, qPrintable(files.join(' ')));
    std::vector<Counted> parts;
    qint64 total = 0;
    for (const QString& f : files) {
        const Counted c = readWithPython(f);
        QCOMPARE(c.rate, kRate);
        QCOMPARE(c.wrong, 0);
        QVERIFY(c.frames > 0 && c.frames <= 4 * kRate);
        QCOMPARE(c.first % kRate, 0);
        total += c.frames;
        parts.push_back(c);
    }
    std::sort(parts.begin(), parts.end(), [](const Counted& a, const Counted& b) { return a.first < b.first; });
    int gaps = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
        const qint64 gap = parts[i].first - (parts[i - 1].first + parts[i - 1].frames);
        QVERIFY2(gap >= 0, qPrintable(QString::number(gap)));
        gaps += gap > 0;
    }
    QCOMPARE(gaps, 1);
    QCOMPARE(tab->logSession()->gapCount(), 1);
    // Ten seconds, less the second cut off by the drop and the outage.
    QVERIFY2(total >= 6 * kRate, qPrintable(QString::number(total)));
    // The last file is the one the page named.
    QCOMPARE(QFileInfo(tab->logSession()->currentFile()).fileName(), QFileInfo(files.last()).fileName());
}

// A recorder whose stream port refuses: the run ends at once with the
// reason in the page's log, and the page is ready to start again.
void TestLocalLoggingTab::unreachableStreamEndsTheRun()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(2201, 0, {{"stream", "closed"}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir out;
    QVERIFY(out.isValid());

    ConsoleWindow w;
    QVERIFY(openOn(w, 2201, out.path()));
    LocalLoggingTab* tab = w.localLoggingTab();
    auto* startStop = child<QPushButton>(*tab, "btnStartStop");
    QTest::mouseClick(startStop, Qt::LeftButton);
    auto* log = child<QPlainTextEdit>(*tab, "txtLoggingLog");
    QTRY_VERIFY_WITH_TIMEOUT(!tab->isLogging(), 10000);
    QCOMPARE(startStop->text(), QStringLiteral("&Start Logging"));
    QVERIFY(startStop->isEnabled());
    QVERIFY2(log->toPlainText().contains(
                 QLatin1String("Cannot reach the stream of ") + RecSimRunner::fleetAddress(0).toString()),
        qPrintable(log->toPlainText()));
    QVERIFY(QDir(out.path()).entryList({"*.wav"}, QDir::Files).isEmpty());
}

// Closing the window while work goes on asks first and names each piece
// of work and what becomes of it. Cancel keeps the window and the work
// going; closing anyway ends each as the question said: the log file whole,
// the downloads' bytes kept to be continued, the merge aborted with its
// file named incomplete. The merge runs inside the event loop, so for it
// both questions come from a timer while it works: the first on its first
// file, the second on its second, so that the first is whole only if the
// first answer let the merge go on.
void TestLocalLoggingTab::closingAsksAndDoesWhatItSays_data()
{
    QTest::addColumn<bool>("logging");
    QTest::addColumn<bool>("downloads");
    QTest::addColumn<bool>("merge");
    QTest::newRow("logging") << true << false << false;
    QTest::newRow("downloads") << false << true << false;
    QTest::newRow("merge") << false << false << true;
    QTest::newRow("all three") << true << true << true;
}

void TestLocalLoggingTab::closingAsksAndDoesWhatItSays()
{
    VANTOR_REQUIRE_LAN();
    QFETCH(bool, logging);
    QFETCH(bool, downloads);
    QFETCH(bool, merge);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString logDir = out.filePath("log"), fetchDir = out.filePath("fetched"), mergeDir = out.filePath("merged");
    QVERIFY(QDir().mkpath(logDir) && QDir().mkpath(fetchDir) && QDir().mkpath(mergeDir));

    RecSimRunner sim;
    if (logging) {
        sim.addRecorder(recorder(2301, 0,
            {{"streamRate", kRate}, {"streamBits", 24}, {"streamByteOrder", "little"}, {"streamSignal", "counter"}}));
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    }
    auto w = std::make_unique<ConsoleWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    LocalLoggingTab* tab = w->localLoggingTab();
    RemoteFilesTab* files = w->remoteFilesTab();
    WavMergeTab* merger = w->wavMergeTab();
    if (logging) {
        QVERIFY(pickRecorder(*w, 2301));
        tab->setOutputFolder(logDir);
        tab->startLogging();
        QVERIFY(tab->isLogging());
        QTRY_VERIFY_WITH_TIMEOUT(tab->logSession()->fileSeconds() >= 1, 10000);
    }
    if (downloads) {
        QVERIFY(startDownloads(*w, fetchDir));
        QTRY_VERIFY_WITH_TIMEOUT(bytesIn(fetchDir) > 0, 10000);
    }

    const QString loggingText = "Logging stops: the file being written is closed and kept";
    const QString downloadsText = "3 downloads not finished stop; what each fetched so far is kept as a .partial file";
    const QString mergeText = "The merge is aborted: the file being merged is left incomplete.";
    const auto closeAnswering = [&](bool closeAnyway, QString* text) {
        ModalCatcher catcher([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Close the Console?"));
            *text = box->text();
            for (QAbstractButton* b : box->buttons()) {
                if ((box->buttonRole(b) == QMessageBox::DestructiveRole) == closeAnyway) {
                    b->click();
                    return;
                }
            }
        });
        return w->close();
    };
    QString asked;
    const auto cancelKeepsEverything = [&] {
        QVERIFY(!closeAnswering(false, &asked));
        for (const auto& said : {std::make_pair(logging, loggingText), std::make_pair(downloads, downloadsText),
                 std::make_pair(merge, mergeText)})
            QVERIFY2(asked.contains(said.second) == said.first, qPrintable(asked));
        QVERIFY(w->isVisible());
        QCOMPARE(tab->isLogging(), logging);
        QCOMPARE(merger->isMerging(), merge);
        if (downloads) {
            QCOMPARE(files->activeDownloads(), 3);
            const qint64 before = bytesIn(fetchDir);
            QTRY_VERIFY_WITH_TIMEOUT(bytesIn(fetchDir) > before, 10000);
        }
    };
    const auto closeAnywayEndsIt = [&] {
        QString second;
        QVERIFY(closeAnswering(true, &second));
        QCOMPARE(second, asked);
        QVERIFY(!w->isVisible());
        QVERIFY(!tab->isLogging());
        QCOMPARE(files->activeDownloads(), 0);
    };

    if (merge) {
        QStringList inputs;
        for (quint16 serial : {1001, 1002}) {
            for (const char* start : {"2020-01-01 00:00:00", "2020-01-01 00:01:00"})
                inputs << record(m_mergeInputs.path(), serial, start);
        }
        QVERIFY(!inputs.contains(QString()));
        w->tabs()->setCurrentWidget(merger);
        typeInto(*merger, "editInput", m_mergeInputs.path());
        QTest::mouseClick(child<QPushButton>(*merger, "btnAddInput"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*merger, "btnFillFromInputs"), Qt::LeftButton);
        typeInto(*merger, "editOutputFolder", mergeDir);
        auto* status = child<QLabel>(*merger, "labelStatus");
        int asks = 0;
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            const QString now = status->text();
            if (asks == 0 && now.startsWith("Merging MERGED_20200101_000000.wav (1 of 2)")) {
                ++asks;
                cancelKeepsEverything();
            } else if (asks == 1 && now.startsWith("Merging MERGED_20200101_000100.wav (2 of 2)")) {
                ++asks;
                poll.stop();
                closeAnywayEndsIt();
            }
        });
        QTest::mouseClick(child<QPushButton>(*merger, "btnMerge"), Qt::LeftButton);
        poll.start();
        QTRY_VERIFY_WITH_TIMEOUT(!merger->isMerging(), 60000);
        QCOMPARE(asks, 2);
        QCOMPARE(
            status->text(), QString("Merge aborted after 1 of 2 files. MERGED_20200101_000100.wav is incomplete."));
        // The first file, merged after the first answer, is whole.
        QCOMPARE(merger->outputFiles(), QStringList {QDir(mergeDir).filePath("MERGED_20200101_000000.wav")});
        QByteArray merged, theirs;
        run("sox", {merger->outputFiles().first(), "-t", "raw", "-"}, &merged);
        run("sox", {"-M", inputs[0], inputs[2], "-t", "raw", "-"}, &theirs);
        QVERIFY(!merged.isEmpty() && merged == theirs);
    } else {
        cancelKeepsEverything();
        if (QTest::currentTestFailed())
            return;
        closeAnywayEndsIt();
    }
    if (QTest::currentTestFailed())
        return;

    if (logging) {
        const QStringList logged = wavFilesIn(logDir);
        QCOMPARE(logged.size(), 1);
        const Counted c = readWithPython(logged.first());
        QCOMPARE(c.rate, kRate);
        QCOMPARE(c.wrong, 0);
        QVERIFY(c.frames >= kRate);
    }
    if (downloads) {
        // Only working files are left, each the start of its recording.
        QStringList partials;
        for (const QString& name : m_recordings)
            partials << name + ".partial";
        QTRY_COMPARE_WITH_TIMEOUT(QDir(fetchDir).entryList(QDir::Files | QDir::Hidden, QDir::Name), partials, 5000);
        for (const QString& name : m_recordings) {
            QFile f(QDir(fetchDir).filePath(name + ".partial"));
            QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::ReadWrite));
            const QByteArray kept = f.readAll();
            QVERIFY(!kept.isEmpty() && kept.size() < m_tree->contents(name).size());
            QVERIFY(m_tree->contents(name).startsWith(kept));
            // Marked, to tell bytes continued from bytes fetched again.
            f.seek(0);
            f.write("KEPT");
        }
        // The next run of the console continues them.
        w.reset();
        ConsoleWindow next;
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QVERIFY(startDownloads(next, fetchDir));
        QTRY_VERIFY_WITH_TIMEOUT(next.remoteFilesTab()->activeDownloads() == 0, 30000);
        QCOMPARE(child<QLabel>(*next.remoteFilesTab(), "labelStatus")->text(), QString("3 files downloaded."));
        QCOMPARE(QDir(fetchDir).entryList(QDir::Files | QDir::Hidden, QDir::Name), m_recordings);
        for (const QString& name : m_recordings) {
            QFile f(QDir(fetchDir).filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.readAll() == "KEPT" + m_tree->contents(name).mid(4), qPrintable(name));
        }
    }
}

// A recorder that does not report a setting shows it as not reported,
// not as the recorder picked before had it; a duty cycle whose active time
// is longer than its cycle is not sent.
void TestLocalLoggingTab::settingsNotReportedAreShownSo()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(2401, 0,
        {{"jobSettings",
            QJsonObject {
                {"wav_sample_rate", 128000}, {"fft_proc", 3}, {"duty_cycle_time", 20}, {"duty_cycle_act", 10}}}}));
    sim.addRecorder(recorder(2402, 1, {{"jobSettings", QJsonObject {{"wav_sample_rate", 64000}}}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    LocalLoggingTab* tab = w.localLoggingTab();
    auto* rate = child<SampleRateSelector>(*tab, "cbSampleRate");
    QComboBox* mode = tab->findChild<PelSpecrumProcPane*>()->ui->comboBox;
    QSpinBox* cycle = tab->findChild<PelDutyCyclePane*>()->ui->spinBox;
    QSpinBox* active = tab->findChild<PelDutyCyclePane*>()->ui->spinBox_2;
    QVERIFY(pickRecorder(w, 2401));
    QTRY_COMPARE_WITH_TIMEOUT(int(rate->sampleRate()), 128000, 5000);
    QCOMPARE(mode->currentData().toInt(), 3);
    QCOMPARE(cycle->value(), 20);
    QCOMPARE(active->value(), 10);

    QVERIFY(pickRecorder(w, 2402));
    QTRY_COMPARE_WITH_TIMEOUT(int(rate->sampleRate()), 64000, 5000);
    QCOMPARE(mode->currentText(), QStringLiteral("not reported"));
    QCOMPARE(cycle->text(), QStringLiteral("not reported"));
    QCOMPARE(active->text(), QStringLiteral("not reported"));
    QComboBox* gain = tab->findChild<PelWavSettingsPane*>()->ui->cbGain;
    QCOMPARE(gain->currentText(), QStringLiteral("not reported"));

    QVERIFY(pickRecorder(w, 2401));
    QTRY_COMPARE_WITH_TIMEOUT(cycle->value(), 20, 5000);
    active->setValue(30);
    QTest::mouseClick(child<QPushButton>(*tab, "btnApply"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(*tab, "lblConfirmed")->text(),
        QStringLiteral("Active Time (30) is longer than Cycle Time (20): the settings were not sent."));
    QCOMPARE(storedSettings(sim, 2401).value(QString::number(TAG_DUTY_CYCLE_ACT)).toInt(), 10);
}

QTEST_MAIN(TestLocalLoggingTab)
#include "tst_localloggingtab.moc"
