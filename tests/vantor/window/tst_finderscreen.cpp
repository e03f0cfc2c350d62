// SPDX-License-Identifier: MIT
// The finder's window on a laptop screen, offscreen and without a network:
// every button within reach, every column and header whole.

#include "fleet.h"
#include "mainwindow.h"
#include "screenfit.h"
#include "windowtable.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

class TestFinderScreen : public QObject
{
    Q_OBJECT

private slots:
    void fitsALaptopWithColumnsWhole_data();
    void fitsALaptopWithColumnsWhole();
};

void TestFinderScreen::fitsALaptopWithColumnsWhole_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<QString>("targets");
    QTest::newRow("empty") << 0 << QString();
    QTest::newRow("three") << 3 << QString();
    // More rows than the table shows: the vertical scroll bar takes width.
    QTest::newRow("sixty") << 60 << QString();
    // The reason beside the targets field, as long as it gets.
    QTest::newRow("sixty, a bad target") << 60 << "10.90.0.0/24, 10.91.0.10/24";
}

// The window opens within the screen, at its own width the table shows
// every column with its whole header and cells, and the buttons, the
// table and the status bar lie inside the window.
void TestFinderScreen::fitsALaptopWithColumnsWhole()
{
    QFETCH(int, devices);
    QFETCH(QString, targets);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<QWidget*> shown {w.statusBar(), table(w), child<QGroupBox>(w, "gbDeviceActions"),
        child<QLabel>(w, "lblDevCount"), child<QLineEdit>(w, "editTargets")};
    if (!targets.isEmpty()) {
        QTest::keyClicks(child<QLineEdit>(w, "editTargets"), targets);
        QVERIFY(child<QLabel>(w, "lblTargetError")->isVisible());
        shown << child<QLabel>(w, "lblTargetError");
    }
    const t_eDEVICE_TYPE types[] = {DEV_BASE_CONTROLLER, DEV_HYDREL_HF, DEV_VOCREL_LF_B};
    for (int i = 0; i < devices; ++i) {
        const QByteArray address = QByteArrayLiteral("192.168.100.") + QByteArray::number(100 + i);
        w.handleDeviceFound(device(uint16_t(10000 + i), types[i % 3], address.constData(), uint8_t(i + 1)));
    }
    QTableView* view = table(w);
    QHeaderView* header = view->horizontalHeader();
    const QAbstractItemView* asView = view;
    const auto columnsWhole = [&] {
        for (int c = 0; c < header->count(); ++c) {
            if (view->columnWidth(c) < header->sectionSizeHint(c) ||
                (devices > 0 && view->columnWidth(c) < asView->sizeHintForColumn(c)))
                return false;
        }
        return view->horizontalScrollBar()->maximum() == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(columnsWhole(), 5000);
    ScreenFit::settle();
    QVERIFY(columnsWhole());
    const QStringList problems = ScreenFit::problems(&w, shown);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestFinderScreen)
#include "tst_finderscreen.moc"
