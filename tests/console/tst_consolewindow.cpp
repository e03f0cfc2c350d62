// SPDX-License-Identifier: MIT
// The console's window offscreen against simulated recorders on the private
// LAN, driven by mouse and keys as a user would.

#include "scratchsettings.h"
#include "consolewindow.h"
#include "localloggingtab.h"
#include "recsimrunner.h"
#include "wavmergetab.h"
#include "wavspectrogramdialog.h"
#include "remotefilestab.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QtTest>

namespace {

QJsonObject recorder(int serial, int n, const QJsonObject& extra = {})
{
    QJsonObject r {
        {"serial", serial}, {"type", 5}, {"ip", RecSimRunner::fleetAddress(n).toString()}, {"mask", "255.255.0.0"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

int rowOfSerial(ConsoleWindow& w, int serial)
{
    const auto& devices = w.recorders().devices();
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i)->serial() == serial)
            return i;
    }
    return -1;
}

// Clicks the recorder's row as a user would.
bool clickRecorder(ConsoleWindow& w, int serial)
{
    const int row = rowOfSerial(w, serial);
    if (row < 0)
        return false;
    QListView* view = w.recorderView();
    const QRect rect = view->visualRect(w.recorders().index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return w.selectedRecorder() && w.selectedRecorder()->serial() == serial;
}

} // namespace

class TestConsoleWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picksRecorderAndShowsItsInformation();
    void saysWhenTheCommandChannelStaysShut();
    void slowCommandChannelIsNotCalledShut();
    void mergedFileOpensItsSpectrogram();
};

void TestConsoleWindow::initTestCase()
{
    QVERIFY(useScratchSettings());
}

// Two recorders answer; picking the second shows its own information, not
// the first one's, and the list carries the port check's colour.
void TestConsoleWindow::picksRecorderAndShowsItsInformation()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(1001, 0, {{"firmwareVer", "3.0.1"}, {"battPercent", 55}}));
    sim.addRecorder(recorder(1002, 1,
        {{"firmwareVer", "3.2.7"}, {"battPercent", 81}, {"temperature", -4}, {"humidity", 62}, {"timeSrc", 2},
            {"port21", "closed"}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.recorders().rowCount(), 2, 10000);
    const QString text = w.recorders().index(rowOfSerial(w, 1002)).data().toString();
    QVERIFY2(text.contains(QLatin1String("#1002")) && text.contains(RecSimRunner::fleetAddress(1).toString()),
        qPrintable(text));
    // Port 21 refused: the finder's yellow; open: green.
    QTRY_COMPARE_WITH_TIMEOUT(
        w.recorders().index(rowOfSerial(w, 1002)).data(Qt::DecorationRole).value<QColor>(), QColor(Qt::yellow), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        w.recorders().index(rowOfSerial(w, 1001)).data(Qt::DecorationRole).value<QColor>(), QColor(Qt::green), 10000);
    // The colour's meaning in the finder's words, above the MAC address.
    const QString tip = w.recorders().index(rowOfSerial(w, 1002)).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(QLatin1String("Unreachable: port 21 of ") + RecSimRunner::fleetAddress(1).toString()) &&
            tip.contains(QLatin1String("MAC address: ")),
        qPrintable(tip));

    QVERIFY(clickRecorder(w, 1001));
    QTRY_VERIFY_WITH_TIMEOUT(w.infoText("firmware").startsWith(QLatin1String("3.0.1")), 5000);
    QVERIFY(clickRecorder(w, 1002));
    QTRY_VERIFY_WITH_TIMEOUT(w.infoText("firmware").startsWith(QLatin1String("3.2.7")), 5000);
    QCOMPARE(w.infoText("serial"), QStringLiteral("1002"));
    QVERIFY2(w.infoText("battery").startsWith(QLatin1String("81 %")), qPrintable(w.infoText("battery")));
    // With their units, and the recorder's codes as codes.
    QCOMPARE(w.infoText("temperature"), QString::fromUtf8("-4 \u00b0C"));
    QCOMPARE(w.infoText("humidity"), QStringLiteral("62 % RH"));
    QCOMPARE(w.infoText("timeSource"), QStringLiteral("code 2"));
    QCOMPARE(w.infoText("link"), QStringLiteral("Ethernet (3)"));
    // Its recordings are the ones the Remote Files tab looks for.
    QCOMPARE(w.remoteFilesTab()->findChild<QLabel*>("labelRecorder")->text(),
        "Recordings of recorder 1002 (" + RecSimRunner::fleetAddress(1).toString() + ")");
}

// A recorder that answers discovery but refuses its command channel: the
// window says so in its own words with the socket's reason, and shows no
// information of another recorder.
void TestConsoleWindow::saysWhenTheCommandChannelStaysShut()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(1101, 0, {{"firmwareVer", "3.0.1"}}));
    sim.addRecorder(recorder(1102, 1, {{"control", "closed"}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.recorders().rowCount(), 2, 10000);
    QVERIFY(clickRecorder(w, 1101));
    QTRY_VERIFY_WITH_TIMEOUT(w.infoText("firmware").startsWith(QLatin1String("3.0.1")), 5000);
    QVERIFY(clickRecorder(w, 1102));
    QVERIFY(w.infoText("firmware").isEmpty());
    auto* status = w.findChild<QLabel*>(QStringLiteral("lblStatus"));
    QVERIFY(status);
    QTRY_VERIFY_WITH_TIMEOUT(
        status->text().startsWith(QLatin1String("Cannot open the command channel of Hydrel HF #1102")), 6000);
    QVERIFY2(status->text().contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(status->text()));
    QVERIFY(w.infoText("firmware").isEmpty());
}

// A command port that answers only after a few seconds: the window waits
// for it (the channel's own time-out) and never says it cannot connect.
void TestConsoleWindow::slowCommandChannelIsNotCalledShut()
{
    VANTOR_REQUIRE_LAN();
    RecSimRunner sim;
    sim.addRecorder(recorder(1111, 0, {{"firmwareVer", "3.1.4"}, {"control", "late"}, {"controlDelayMs", 4000}}));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    ConsoleWindow w;
    QSignalSpy shown(&w, &ConsoleWindow::statusShown);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE_WITH_TIMEOUT(w.recorders().rowCount(), 1, 10000);
    QVERIFY(clickRecorder(w, 1111));
    QTRY_VERIFY_WITH_TIMEOUT(w.infoText("firmware").startsWith(QLatin1String("3.1.4")), 15000);
    QStringList texts;
    for (const QList<QVariant>& signal : qAsConst(shown))
        texts << signal.at(0).toString();
    QVERIFY2(texts.filter(QStringLiteral("Cannot open")).isEmpty(), qPrintable(texts.join('\n')));
    QVERIFY2(!texts.filter(QStringLiteral("Connected to Hydrel HF #1111")).isEmpty(), qPrintable(texts.join('\n')));
}

// A merged file picked in the WAV Merge page opens its picture in a window
// of its own, and a second pick a second window.
void TestConsoleWindow::mergedFileOpensItsSpectrogram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tone = dir.filePath(QStringLiteral("merged.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "8000", "-b", "16", "-c", "1", tone, "synth", "1", "sine", "1000"});
    QVERIFY(sox.waitForFinished(10000) && sox.exitCode() == 0);

    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.findChildren<WavSpectrogramDialog*>().isEmpty());
    emit w.wavMergeTab()->outputFileActivated(tone);
    QTRY_COMPARE(w.findChildren<WavSpectrogramDialog*>().size(), 1);
    WavSpectrogramDialog* first = w.findChildren<WavSpectrogramDialog*>().first();
    QVERIFY(first->isVisible());
    // A second's tone may be drawn already, before anything could watch.
    QTRY_VERIFY_WITH_TIMEOUT(first->isComplete(), 10000);
    emit w.wavMergeTab()->outputFileActivated(tone);
    QTRY_COMPARE(w.findChildren<WavSpectrogramDialog*>().size(), 2);
    // Closed by the user, a picture window goes.
    first->close();
    QTRY_COMPARE(w.findChildren<WavSpectrogramDialog*>().size(), 1);
}

QTEST_MAIN(TestConsoleWindow)
#include "tst_consolewindow.moc"
