// SPDX-License-Identifier: MIT
#include "pelrecordcontrols.h"
#include "ui_pelrecordcontrols.h"

#include <QtTest>

class TestPelRecordControls : public QObject
{
    Q_OBJECT

private slots:
    void newPanel()
    {
        PelRecordControls panel;
        QCOMPARE(panel.windowTitle(), QString("Frame"));
        QCOMPARE(panel.size(), QSize(326, 86));
        QCOMPARE(panel.frameShape(), QFrame::StyledPanel);
        QCOMPARE(panel.frameShadow(), QFrame::Raised);

        QLabel* time = panel.ui->label;
        QCOMPARE(time->text(), QString("00:00:00 / 00:00:00"));
        QCOMPARE(time->font().family(), QString("Courier"));
        QCOMPARE(time->font().pointSize(), 20);
        QVERIFY(time->font().bold());
        QCOMPARE(time->styleSheet(), QString("border: 1px solid black;\nbackground-color: rgb(255, 255, 244);"));
        QCOMPARE(time->alignment(), Qt::AlignCenter);
        QCOMPARE(time->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(time->maximumSize(), QSize(350, 30));

        QCOMPARE(panel.ui->label_2->text(), QString("Current File:"));
        QCOMPARE(panel.ui->label_2->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(panel.ui->label_3->text(), QString("[FILENAME]"));
        QCOMPARE(panel.ui->toolButton->text(), QString("..."));
        QCOMPARE(panel.ui->toolButton_2->text(), QString("..."));
    }

    void layoutOrder()
    {
        PelRecordControls panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Time display above one row of: record, stop, caption, file name.
        QVERIFY(panel.ui->label->geometry().bottom() < panel.ui->toolButton->geometry().top());
        const int y = panel.ui->toolButton->geometry().center().y();
        int lastX = -1;
        for (QWidget* w : {static_cast<QWidget*>(panel.ui->toolButton), static_cast<QWidget*>(panel.ui->toolButton_2),
                 static_cast<QWidget*>(panel.ui->label_2), static_cast<QWidget*>(panel.ui->label_3)}) {
            QVERIFY(w->geometry().left() > lastX);
            QVERIFY(qAbs(w->geometry().center().y() - y) <= 2);
            lastX = w->geometry().left();
        }
    }
};

QTEST_MAIN(TestPelRecordControls)
#include "tst_pelrecordcontrols.moc"
