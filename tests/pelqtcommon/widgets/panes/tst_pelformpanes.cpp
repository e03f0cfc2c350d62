// SPDX-License-Identifier: MIT
#include "peldutycyclepane.h"
#include "pelspecrumprocpane.h"
#include "ui_peldutycyclepane.h"
#include "ui_pelspecrumprocpane.h"

#include <QtTest>

// The two form-only panes: what the embedding program finds where.
class TestPelFormPanes : public QObject
{
    Q_OBJECT

private:
    // The text is null where there is none to compare. It may be set only for a QLabel, because
    // the cast to that class is used without a check.
    struct Cell
    {
        QWidget* w;
        int row, col, colSpan;
        const char* text;
    };

    static void checkCells(QGridLayout* grid, std::initializer_list<Cell> cells)
    {
        for (const Cell& c : cells) {
            int row, col, rs, cs;
            // indexOf() gives -1 for a widget that is not in this grid. Stopping there matters, as
            // getItemPosition() would then leave the four numbers unset.
            const int at = grid->indexOf(c.w);
            QVERIFY2(at >= 0, qPrintable(c.w->objectName()));
            grid->getItemPosition(at, &row, &col, &rs, &cs);
            QCOMPARE(row, c.row);
            QCOMPARE(col, c.col);
            QCOMPARE(cs, c.colSpan);
            if (c.text)
                QCOMPARE(qobject_cast<QLabel*>(c.w)->text(), QString(c.text));
        }
    }

private slots:
    void dutyCycle()
    {
        PelDutyCyclePane pane;
        QCOMPARE(pane.windowTitle(), QString("Form"));
        QCOMPARE(pane.size(), QSize(236, 64));
        checkCells(pane.ui->gridLayout,
            {
                {pane.ui->label_2, 0, 0, 1, "Cycle Time:"},
                {pane.ui->spinBox, 0, 1, 1, nullptr},
                {pane.ui->label_3, 1, 0, 1, "Active Time:"},
                {pane.ui->spinBox_2, 1, 1, 1, nullptr},
            });
        QCOMPARE(pane.ui->spinBox->minimum(), 0);
        QCOMPARE(pane.ui->spinBox->maximum(), 99);
    }

    void spectrumProcessing()
    {
        PelSpecrumProcPane pane;
        QCOMPARE(pane.windowTitle(), QString("Form"));
        QCOMPARE(pane.size(), QSize(281, 109));
        checkCells(pane.ui->gridLayout,
            {
                {pane.ui->label_2, 0, 0, 1, "Mode:"},
                {pane.ui->comboBox, 0, 1, 2, nullptr},
                {pane.ui->label_3, 1, 0, 1, "Update rate:"},
                {pane.ui->comboBox_2, 1, 1, 2, nullptr},
                {pane.ui->label_4, 2, 0, 1, "Acumulations per Result:"},
                {pane.ui->label_5, 2, 1, 1, "[VALUE]"},
                {pane.ui->label_6, 3, 0, 1, "Reference level:"},
                {pane.ui->spinBox, 3, 1, 1, nullptr},
                {pane.ui->label_7, 3, 2, 1, "dBV"},
            });
        QCOMPARE(pane.ui->comboBox->count(), 0);
        QCOMPARE(pane.ui->comboBox_2->count(), 0);
        pane.ui->spinBox->setValue(-500);
        QCOMPARE(pane.ui->spinBox->value(), -200);
        pane.ui->spinBox->setValue(500);
        QCOMPARE(pane.ui->spinBox->value(), 200);
    }
};

QTEST_MAIN(TestPelFormPanes)
#include "tst_pelformpanes.moc"
