// SPDX-License-Identifier: MIT
#include "pelwavsettingspane.h"
#include "ui_pelwavsettingspane.h"

#include <QGridLayout>
#include <QtTest>

using Choices = QList<QPair<QString, int>>;
// The alias is needed here: the comma in QPair<QString, int> would split the macro's argument in
// two. The declaration lets Choices serve as a test data column.
Q_DECLARE_METATYPE(Choices)

class TestPelWavSettingsPane : public QObject
{
    Q_OBJECT

private:
    // Shares its name with the test slot below; the box argument selects this one. Since it is no
    // slot, QtTest does not run it as a test. It returns text and user data in box order, so a
    // changed order fails the comparison too.
    static Choices choices(const QComboBox* box)
    {
        Choices out;
        for (int i = 0; i < box->count(); ++i)
            out << qMakePair(box->itemText(i), box->itemData(i, Qt::UserRole).toInt());
        return out;
    }

private slots:
    void form()
    {
        PelWavSettingsPane pane;
        QCOMPARE(pane.windowTitle(), QString("Form"));
        QCOMPARE(pane.size(), QSize(275, 90));
        QCOMPARE(pane.ui->lblLogMode->text(), QString("Logging Mode:"));
        QCOMPARE(pane.ui->lblFileLen->text(), QString("Log File Length:"));
        QCOMPARE(pane.ui->lblMinutes->text(), QString("min"));
        QCOMPARE(pane.ui->lblDataFormat->text(), QString("Data Format:"));
        QCOMPARE(pane.ui->lblGain->text(), QString("Gain:"));

        // Cell and span of every control in the grid.
        const struct
        {
            QWidget* w;
            int row, col, colSpan;
        } cells[] = {
            {pane.ui->lblLogMode, 0, 0, 1},
            {pane.ui->cbLogMode, 0, 1, 3},
            {pane.ui->lblFileLen, 1, 0, 1},
            {pane.ui->sbFileLen, 1, 1, 2},
            {pane.ui->lblMinutes, 1, 3, 1},
            {pane.ui->lblDataFormat, 2, 0, 1},
            {pane.ui->cbDataFormat, 2, 1, 2},
            {pane.ui->lblGain, 2, 3, 1},
            {pane.ui->cbGain, 2, 4, 1},
        };
        QGridLayout* grid = pane.ui->gridLayout;
        for (const auto& c : cells) {
            int row, col, rowSpan, colSpan;
            grid->getItemPosition(grid->indexOf(c.w), &row, &col, &rowSpan, &colSpan);
            QCOMPARE(row, c.row);
            QCOMPARE(col, c.col);
            QCOMPARE(colSpan, c.colSpan);
        }
    }

    void choices_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<Choices>("expected");
        QTest::newRow("log mode") << "cbLogMode"
                                  << Choices {{"Logging Off", 0}, {"Logging On", 1}, {"Epoch Trigger", 2}};
        QTest::newRow("data format") << "cbDataFormat"
                                     << Choices {{"16-bit Big Endian", 2}, {"24-bit Big Endian", 3},
                                            {"32-bit Big Endian", 4}, {"16-bit Little Endian", 130},
                                            {"24-bit Little Endian", 131}, {"32-bit Little Endian", 132}};
        Choices gains;
        for (int g = 0; g <= 48; g += 6)
            gains << qMakePair(QString("%1 dB").arg(g), g);
        QTest::newRow("gain") << "cbGain" << gains;
    }

    void choices()
    {
        QFETCH(QString, box);
        QFETCH(Choices, expected);
        PelWavSettingsPane pane;
        QCOMPARE(choices(pane.findChild<QComboBox*>(box)), expected);
    }

    void advancedPart()
    {
        PelWavSettingsPane pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QWidget* advanced[] = {pane.ui->lblDataFormat, pane.ui->cbDataFormat, pane.ui->lblGain, pane.ui->cbGain};
        QWidget* basic[] = {
            pane.ui->lblLogMode, pane.ui->cbLogMode, pane.ui->lblFileLen, pane.ui->sbFileLen, pane.ui->lblMinutes};

        QVERIFY(pane.isAdvancedEnabled());
        for (QWidget* w : advanced)
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));

        pane.setAdvancedEnabled(false);
        QVERIFY(!pane.isAdvancedEnabled());
        for (QWidget* w : advanced)
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        for (QWidget* w : basic)
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));

        pane.setAdvancedEnabled(true);
        for (QWidget* w : advanced)
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    }

    void fileLengthAtLeastOne()
    {
        PelWavSettingsPane pane;
        QCOMPARE(pane.ui->sbFileLen->minimum(), 1);
        pane.ui->sbFileLen->setValue(0);
        QCOMPARE(pane.ui->sbFileLen->value(), 1);
        pane.ui->sbFileLen->setValue(5);
        pane.ui->sbFileLen->setFocus();
        // Down takes 5 to 4. PageDown steps by ten, which would give -6, so the box must stop at 1
        // and not wrap round to its maximum.
        QTest::keyClick(pane.ui->sbFileLen, Qt::Key_Down);
        QTest::keyClick(pane.ui->sbFileLen, Qt::Key_PageDown);
        QCOMPARE(pane.ui->sbFileLen->value(), 1);
    }
};

QTEST_MAIN(TestPelWavSettingsPane)
#include "tst_pelwavsettingspane.moc"
