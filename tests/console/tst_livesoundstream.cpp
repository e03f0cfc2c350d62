// SPDX-License-Identifier: MIT
#include "scratchsettings.h"
#include "consolewindow.h"
#include "levelmeterwidget.h"
#include "localloggingtab.h"
#include "livesoundpane.h"
#include "nevstreamcontroller.h"
#include "recsimrunner.h"
#include "spectrogramprobe.h"
#include "spectrogramwidget.h"
#include "wavmergetab.h"
#include "wavspectrogramdialog.h"
#include "wavtestutil.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <sys/stat.h>

namespace {

// The keys come in by value, so the caller's object stays as it was; the fields set here replace
// any of the same name in it. The last MAC byte is the serial modulo 256 in two hex digits: 2001 %
// 256 = 209, so the address ends in d1. Serials 256 apart would share a MAC.
QJsonObject recorder(int serial, const QString& ip, QJsonObject keys)
{
    keys["serial"] = serial;
    keys["type"] = 5;
    keys["mac"] = QString("00:1a:2b:3c:4d:%1").arg(serial % 256, 2, 16, QChar('0'));
    keys["ip"] = ip;
    keys["mask"] = "255.0.0.0";
    keys["mode"] = "static";
    return keys;
}

// Text for a failed tone check. It maps both ways, row to frequency and frequency to row, so the
// message shows how many rows the peak missed by.
QString rowText(const SpectrogramWidget& w, int row, double hz)
{
    return QString("peak in row %1 (%2 Hz); %3 Hz is in row %4")
        .arg(row)
        .arg(w.frequencyOfRow(row))
        .arg(hz)
        .arg(w.rowOfFrequency(hz));
}

} // namespace

// One simulator and one folder serve all the tests. The two stream tests connect to the simulator
// started in initTestCase; the others work on files, generated with sox or made to be unreadable,
// and need no recorder.
class TestLiveSoundStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void streamedToneAndLevels();
    void loggingTabShowsItsStream();
    void wavFileFromSox_data();
    void wavFileFromSox();
    void unreadableFile_data();
    void unreadableFile();
    void mergedFileOpensItsPicture();

private:
    RecSimRunner m_sim;
    QTemporaryDir m_dir;
};

// Runs before the other slots; a failed check here keeps them from running. The scratch settings
// are in place before the first widget is made.
void TestLiveSoundStream::initTestCase()
{
    // The simulator's sine is at half of full scale.
    m_sim.addRecorder(recorder(2001, "127.0.0.2",
        {{"streamRate", 512000}, {"streamBits", 24}, {"streamSineHz", 60000}, {"streamSensitivity", -1700}}));
    // The tests give the stream controller its address themselves, so the stream is the one
    // service they need of the simulator.
    m_sim.setExtraArguments({"--services", "stream"});
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString() + m_sim.log()));
    QVERIFY(m_dir.isValid());
    QVERIFY(useScratchSettings());
}

// The expected level text follows from the sine: half scale is 20 log10(0.5) = -6.0 dB, and a
// sine's RMS lies 3.0 dB below its peak, hence -9.0. The sensitivity of -170 dB adds 170 to each,
// giving 164.0 and 161.0.
void TestLiveSoundStream::streamedToneAndLevels()
{
    NevStreamController controller(PORT_STREAM);
    controller.setIpAddr("127.0.0.2");
    LiveSoundPane pane;
    pane.resize(900, 500);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setStreamController(&controller);
    controller.startStream();
    QTRY_VERIFY(controller.isStreaming());

    SpectrogramWidget* w = pane.spectrogram();
    QTRY_VERIFY_WITH_TIMEOUT(w->columnsAdded() >= 10, 10000);
    QCOMPARE(w->sampleRate(), 512000.0);
    const int x = w->picture().width() - 1;
    const int row = peakRow(*w, x);
    QVERIFY2(
        toneInRow(*w, row, 60000, 512000.0 / LiveSoundPane::DEFAULT_FFT_SIZE), qPrintable(rowText(*w, row, 60000)));

    // Half scale at 1 V full scale and -170 dB re 1 V/uPa.
    QTRY_COMPARE(pane.levelMeter()->channelText(0),
        QString::fromUtf8("peak -6.0, RMS -9.0 dBFS   peak 164.0, RMS 161.0 dB re 1 \u00b5Pa"));

    // The same picture on a log axis, drawn again from the kept columns.
    pane.setLogFrequency(true);
    // Frames may have arrived since the first reading, but the tone is steady, so the same column
    // still serves.
    const int logRow = peakRow(*w, x);
    QVERIFY2(toneInRow(*w, logRow, 60000, 512000.0 / LiveSoundPane::DEFAULT_FFT_SIZE),
        qPrintable(rowText(*w, logRow, 60000)));
    // A picture left on the linear axis would pass the tone check as well; only a changed row
    // shows that the axis was switched.
    QVERIFY(logRow != row);

    // Detached: the stream goes on, the pane no longer looks at it.
    pane.setStreamController(nullptr);
    // Checked twice: now for the reset on detaching, and after the wait for frames that still get
    // through. The wait runs the event loop, so queued frames would be delivered in it. The stream
    // is stopped only afterwards, to keep it live meanwhile.
    QCOMPARE(pane.framesReceived(), quint64(0));
    QTest::qWait(200);
    QCOMPARE(pane.framesReceived(), quint64(0));
    QCOMPARE(w->columnsAdded(), quint64(0));
    controller.stopStream();
}

void TestLiveSoundStream::loggingTabShowsItsStream()
{
    // The Local Logging tab's own stream, whoever starts it, moves its pane.
    LocalLoggingTab tab;
    tab.resize(1200, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    auto* pane = tab.findChild<LiveSoundPane*>();
    QVERIFY(pane);
    QCOMPARE(pane->streamController(), &tab.streamController());
    tab.streamController().setIpAddr("127.0.0.2");
    tab.streamController().startStream();
    QTRY_VERIFY(pane->spectrogram()->columnsAdded() >= 3);
    QVERIFY(pane->levelMeter()->channelCount() == 1);
    tab.streamController().stopStream();
}

// Both tones stay below sox's limit at every rate. The rate also names the output file, so each
// row writes its own.
void TestLiveSoundStream::wavFileFromSox_data()
{
    QTest::addColumn<QStringList>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("toneA");
    QTest::addColumn<double>("toneB");

    QTest::newRow("48k 24-bit stereo") << QStringList {"-b", "24"} << 48000 << 3000.0 << 9000.0;
    QTest::newRow("512k 16-bit stereo") << QStringList {"-b", "16"} << 512000 << 2000.0 << 18000.0;
    QTest::newRow("96k 32-bit float stereo")
        << QStringList {"-b", "32", "-e", "floating-point"} << 96000 << 500.0 << 15000.0;
}

void TestLiveSoundStream::wavFileFromSox()
{
    QFETCH(QStringList, format);
    QFETCH(int, rate);
    QFETCH(double, toneA);
    QFETCH(double, toneB);

    // Two channels, each its own tone, the first tone only in the file's
    // second half. (sox's synth makes no tone above about 20 kHz, whatever
    // the rate.)
    const QString path = m_dir.filePath(QString("tones-%1.wav").arg(rate));
    const QStringList head = QStringList {"-n", "-r", QString::number(rate), "-c", "1"} + format;
    const QString ch1 = m_dir.filePath("ch1.wav");
    const QString ch2 = m_dir.filePath("ch2.wav");
    // One second of tone behind one second of silence makes 2 s, the length of the second channel.
    run("sox", head + QStringList {ch1, "synth", "1", "sine", QString::number(toneA), "vol", "0.5", "pad", "1", "0"});
    run("sox", head + QStringList {ch2, "synth", "2", "sine", QString::number(toneB), "vol", "0.5"});
    // -M stacks the inputs as channels in the order given: toneA becomes channel 0, toneB channel
    // 1.
    run("sox", {"-M", ch1, ch2, path});
    QVERIFY2(QFile::exists(path), "sox made no file");

    WavSpectrogramDialog dialog(path);
    // Watching starts before the window is shown. The count is never cleared, so the checks below
    // expect 1 and, after the channel change, 2.
    QSignalSpy complete(&dialog, &WavSpectrogramDialog::pictureComplete);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(dialog.errorText().isEmpty(), qPrintable(dialog.errorText()));
    QCOMPARE(dialog.channelCount(), 2);
    // A short file may be done while the window is still being exposed.
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    QVERIFY(dialog.isComplete());

    SpectrogramWidget* w = dialog.spectrogram();
    const QImage pic = w->picture();
    const double binHz = double(rate) / WavSpectrogramDialog::FFT_SIZE;
    // Channel 1: silent in the first half, the tone in the second.
    const int late = peakRow(*w, pic.width() * 3 / 4);
    QVERIFY2(toneInRow(*w, late, toneA, binHz), qPrintable(rowText(*w, late, toneA)));
    // (Dither, where sox adds it, stays far below.)
    const int quiet = w->colourMap().levelOfColour(pic.pixel(pic.width() / 4, w->rowOfFrequency(toneA)));
    // The level is read at the tone's own row because peakRow names a row even for a silent
    // column: with all levels equal it returns row 0. A quarter across is about 0.5 s into the 2
    // s, well clear of the tone's start at 1 s.
    QVERIFY2(w->colourMap().dbOfLevel(quiet) < -90, qPrintable(QString::number(w->colourMap().dbOfLevel(quiet))));

    dialog.setChannel(1);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 2, 10000);
    // The second tone lasts the whole file, so the first, middle and last columns must all show
    // it. Here pic is the first channel's picture, used for its width alone; peakRow fetches the
    // current one.
    for (int x : {0, pic.width() / 2, pic.width() - 1}) {
        const int row = peakRow(*w, x);
        QVERIFY2(toneInRow(*w, row, toneB, binHz), qPrintable(QString("column %1: ").arg(x) + rowText(*w, row, toneB)));
    }
}

// The kind selects what unreadableFile puts at the path. "missing" has no branch there, so nothing
// is made.
void TestLiveSoundStream::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("not a WAV file") << "junk"
                                    << "not a WAV file with the header of a recording";
    QTest::newRow("missing") << "missing"
                             << "no such file or it cannot be read";
    // Neither must hold the window: a FIFO without a writer, a device.
    QTest::newRow("fifo") << "fifo"
                          << "not a regular file";
    QTest::newRow("device") << "device"
                            << "not a regular file";
    QTest::newRow("folder") << "folder"
                            << "a folder, not a file";
}

// What is no recording is named with the reason, and no picture is begun.
void TestLiveSoundStream::unreadableFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // A folder for each row, since all kinds but the device use the same file name.
    QTemporaryDir dir;
    QString path = dir.filePath("REC1234_20170213_100000.wav");
    if (kind == "junk") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is given because the header holds zero bytes, at which a plain string would
        // end. The markers are right, but no format chunk follows. The file is closed at the end
        // of this block, before the dialog reads it.
        f.write("RIFF\x10\x00\x00\x00WAVEjunk", 16);
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "device") {
        path = "/dev/zero";
    }
    WavSpectrogramDialog dialog(path);
    // Compared without showing the dialog or running the event loop, so the constructor itself
    // must have set the reason.
    QCOMPARE(dialog.errorText(), path + " could not be read as a WAV file: " + why + ".");
    QVERIFY(!dialog.isComplete());
}

// Emits the merge page's signal directly, without a merge. The dialog is looked up at once, with
// no wait, so it must be opened as the window's child while the signal is being handled.
void TestLiveSoundStream::mergedFileOpensItsPicture()
{
    const QString path = m_dir.filePath("merged.wav");
    run("sox", {"-n", "-r", "48000", "-c", "1", "-b", "24", path, "synth", "1", "sine", "5000", "vol", "0.5"});
    ConsoleWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    emit window.wavMergeTab()->outputFileActivated(path);
    auto* dialog = window.findChild<WavSpectrogramDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->wavPath(), path);
    QVERIFY(dialog->isVisible());
    QTRY_VERIFY(dialog->isComplete());
    const int row = peakRow(*dialog->spectrogram(), dialog->spectrogram()->picture().width() / 2);
    QVERIFY2(toneInRow(*dialog->spectrogram(), row, 5000, 48000.0 / WavSpectrogramDialog::FFT_SIZE),
        qPrintable(rowText(*dialog->spectrogram(), row, 5000)));
    // Closed, it goes.
    dialog->close();
    // The dialog may be deleted only once the event loop runs, hence the wait. The pointer must
    // not be used after close(), so the window is searched again.
    QTRY_VERIFY(!window.findChild<WavSpectrogramDialog*>());
}

QTEST_MAIN(TestLiveSoundStream)
#include "tst_livesoundstream.moc"
