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
    QTest::newRow("empty") << 0;
    QTest::newRow("three") << 3;
    // More rows than the table shows: the vertical scroll bar takes width.
    QTest::newRow("sixty") << 60;
}

// The window opens within the screen, at its own width the table shows
// every column with its whole header and cells, and the buttons, the
// table and the status bar lie inside the window.
void TestFinderScreen::fitsALaptopWithColumnsWhole()
{
    QFETCH(int, devices);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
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
    const QStringList problems = ScreenFit::problems(
        &w, {w.statusBar(), view, child<QGroupBox>(w, "gbDeviceActions"), child<QLabel>(w, "lblDevCount")});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestFinderScreen)
#include "tst_finderscreen.moc"
