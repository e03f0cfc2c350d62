// SPDX-License-Identifier: MIT
// The console's window on a laptop screen, offscreen and without a
// network: every control within reach, the pictures and the status bar
// in sight, and the mouse wheel scrolling the panes, not the settings.

#include "scratchsettings.h"
#include "consolewindow.h"
#include "levelmeterwidget.h"
#include "livesoundpane.h"
#include "localloggingtab.h"
#include "screenfit.h"
#include "spectrogramwidget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// One notch of the wheel over the widget's centre; true when the widget
// took it (an event it leaves goes on to the pane it sits in).
bool wheelOver(QWidget* widget, int notches)
{
    const QPoint centre = widget->rect().center();
    QWheelEvent event(QPointF(centre), QPointF(widget->mapToGlobal(centre)), QPoint(), QPoint(0, -120 * notches),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

QString valueOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    return static_cast<QAbstractSpinBox*>(box)->text();
}

QList<QWidget*> boxesIn(QWidget* pane)
{
    QList<QWidget*> boxes;
    for (QComboBox* box : pane->findChildren<QComboBox*>())
        boxes << box;
    for (QAbstractSpinBox* box : pane->findChildren<QAbstractSpinBox*>())
        boxes << box;
    return boxes;
}

} // namespace

class TestConsoleScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPageFitsALaptop_data();
    void everyPageFitsALaptop();
    void wheelScrollsThePaneNotTheSettings();
};

void TestConsoleScreen::initTestCase()
{
    QVERIFY(useScratchSettings());
}

void TestConsoleScreen::everyPageFitsALaptop_data()
{
    QTest::addColumn<int>("page");
    // Besides the controls: what must be in sight without scrolling.
    QTest::addColumn<QStringList>("inSight");
    QTest::newRow("Local Logging") << 0 << QStringList {"liveSoundPane", "btnStartStop"};
    QTest::newRow("Remote Files") << 1
                                  << QStringList {"progressTotal", "btnPause", "btnResume", "btnCancel",
                                         "treeRecordings", "treeDownloads"};
    QTest::newRow("WAV Merge") << 2 << QStringList {"editOutputFolder", "textMergeLog", "progressMerge"};
}

// The window opens within the screen and cannot be made larger than it by
// its contents; on each page every control can be reached and the
// pictures, the page's main controls and the status bar are in sight.
void TestConsoleScreen::everyPageFitsALaptop()
{
    QFETCH(int, page);
    QFETCH(QStringList, inSight);
    ConsoleWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize screen = ScreenFit::laptopWindow();
    QVERIFY2(w.width() <= screen.width() && w.height() <= screen.height(),
        qPrintable(QStringLiteral("opens %1x%2").arg(w.width()).arg(w.height())));
    w.resize(screen);
    w.tabs()->setCurrentIndex(page);
    ScreenFit::settle();
    QCOMPARE(w.size(), screen);

    QList<QWidget*> shown {w.statusBar()};
    for (const QString& name : inSight) {
        auto* widget = w.tabs()->currentWidget()->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        shown << widget;
    }
    if (page == 0) {
        LiveSoundPane* live = w.localLoggingTab()->findChild<LiveSoundPane*>();
        shown << live->levelMeter() << live->spectrogram();
        // Tall enough for its frequency ticks to be read.
        QVERIFY2(live->spectrogram()->height() >= 150, qPrintable(QString::number(live->spectrogram()->height())));
    }
    const QStringList problems = ScreenFit::problems(&w, shown);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Rolling the wheel down the Recorder Settings over every box changes no
// setting: each box leaves the wheel to the pane. A box the user has
// clicked into takes the wheel as before.
void TestConsoleScreen::wheelScrollsThePaneNotTheSettings()
{
    ConsoleWindow w;
    w.resize(ScreenFit::laptopWindow());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* pane = w.localLoggingTab()->findChild<QScrollArea*>(QStringLiteral("scrollSettings"));
    QVERIFY(pane);
    const QList<QWidget*> boxes = boxesIn(pane->widget());
    QVERIFY(boxes.size() >= 6);
    w.recorderView()->setFocus();
    for (QWidget* box : boxes) {
        for (int notches : {1, -1}) {
            const QString before = valueOf(box);
            QVERIFY2(!wheelOver(box, notches), qPrintable(box->objectName() + " kept the wheel from its pane"));
            QCOMPARE(valueOf(box), before);
        }
    }
    QVERIFY(w.recorderView()->hasFocus());

    // Focused, a box is the user's to roll.
    auto* format = pane->findChild<QComboBox*>(QStringLiteral("cbDataFormat"));
    QVERIFY(format);
    format->setFocus();
    const int index = format->currentIndex();
    QVERIFY(wheelOver(format, 1));
    QVERIFY(format->currentIndex() != index);
}

QTEST_MAIN(TestConsoleScreen)
#include "tst_consolescreen.moc"
