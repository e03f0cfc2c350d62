// SPDX-License-Identifier: MIT
// The about box: its texts top to bottom, the logo from the bundle, links
// that go to the desktop's browser (caught here), and OK closing it.

#include "pelaboutbox.h"
#include "urlcatcher.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

// Builds the about box with fixed texts and checks it from outside, through its layout, its child
// widgets and simulated clicks. Each test makes its own box on the stack, so no box state passes
// from one to the next. The layout test reads the box without showing it, the link test shows it
// and waits for exposure before clicking, and the closing test runs it modally under a timer that
// ends a hang. The library's resources are registered once before the tests, because the first
// label must hold a pixmap.
class TestPelAboutBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(pelqtcommon); }
    void labelsInOrder();
    void linksOpenInTheBrowser();
    void okCloses();
};

void TestPelAboutBox::labelsInOrder()
{
    PelAboutBox box(QStringLiteral("Vantor"), QStringLiteral("2.0.1"), QStringLiteral("Thu Mar 30 13:36:38 2017"));
    QVERIFY(box.isModal());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(box.size(), QSize(450, 300));

    QList<QLabel*> labels;
    QLayout* layout = box.layout();
    // Walking the layout, unlike a search by type, ties the indexes below to layout order; items
    // that hold no QLabel are skipped.
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* l = qobject_cast<QLabel*>(layout->itemAt(i)->widget()))
            labels << l;
    }
    QCOMPARE(labels.size(), 6);
    QVERIFY(!labels[0]->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(labels[1]->text(), QStringLiteral("Vantor 2.0.1"));
    QCOMPARE(labels[1]->objectName(), QStringLiteral("appLabel"));
    QCOMPARE(labels[2]->text(), QStringLiteral("Build: Thu Mar 30 13:36:38 2017"));
    // The year is today's, not the build's.
    QVERIFY(labels[3]->text().contains(QString::number(QDate::currentDate().year())));
    QVERIFY(!labels[3]->text().contains(QStringLiteral("2017")));
    QVERIFY(labels[4]->text().contains(QStringLiteral("<a href=")));
    QCOMPARE(labels[5]->objectName(), QStringLiteral("subtext"));
    QVERIFY(labels[5]->text().startsWith(QStringLiteral("<br>")));
    for (QLabel* l : labels)
        QCOMPARE(l->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    auto* buttons = box.findChild<QDialogButtonBox*>();
    QVERIFY(buttons->centerButtons());
    QCOMPARE(buttons->buttons().size(), 1);
}

void TestPelAboutBox::linksOpenInTheBrowser()
{
    UrlCatcher browser;
    PelAboutBox box(QStringLiteral("Vantor"), QStringLiteral("2.0.1"), QStringLiteral("stamp"));
    QList<QLabel*> links;
    for (QLabel* l : box.findChildren<QLabel*>()) {
        if (l->text().contains(QStringLiteral("<a href=")))
            links << l;
    }
    QCOMPARE(links.size(), 2);
    for (QLabel* l : links) {
        QVERIFY(l->openExternalLinks());
        QVERIFY(l->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        QVERIFY(l->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
        QVERIFY(l->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A click on the middle of the one-line web label hits its link.
    QLabel* web = box.findChild<QLabel*>(QStringLiteral("webLabel"));
    QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, web->rect().center());
    QTRY_COMPARE(browser.opened.size(), 1);
    QCOMPARE(browser.opened.first().scheme(), QStringLiteral("https"));
}

void TestPelAboutBox::okCloses()
{
    PelAboutBox box(QStringLiteral("Vantor"), QStringLiteral("2.0.1"), QStringLiteral("stamp"));
    // exec() blocks, so the click is queued beforehand and runs once the dialog's event loop
    // starts.
    QTimer::singleShot(0, &box, [&box] { box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, &box, &QDialog::reject);
    failsafe.start(5000);
    box.exec();
    // Still active means the five seconds had not run out, so OK closed the box and not the
    // failsafe. A repeating timer would stay active after firing, hence the single shot.
    QVERIFY(failsafe.isActive());
    QVERIFY(!box.isVisible());
}

QTEST_MAIN(TestPelAboutBox)
#include "tst_pelaboutbox.moc"
