// SPDX-License-Identifier: MIT
// The bundle compiled into the library and the finder: every image the
// widgets name, and the style sheet with its rules, stored packed.

#include <QFile>
#include <QImage>
#include <QResource>
#include <QtTest>

#include <QWidget>

// The image tests share kImages: one loads each name, the other compares the whole list with the
// bundle's directory. The style sheet tests each read the sheet afresh from its resource path and
// check in turn how it is stored, what its rules say and whether Qt accepts it. They rely on
// initTestCase having registered the bundle.
class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void imageLoads_data();
    void imageLoads();
    void onlyTheNamedImages();
    void styleSheetIsStoredCompressed();
    void styleSheetHasEveryRule_data();
    void styleSheetHasEveryRule();
    void styleSheetParses();
};

// File names under :/img, with case and spaces as they stand there. An image added to or removed
// from the bundle needs the same change here, or onlyTheNamedImages fails.
static const char* const kImages[] = {
    "search_48.png",
    "Home_48px.png",
    "search_64.png",
    "stop_50px.png",
    "down_64.png",
    "plus_64.png",
    "up_48.png",
    "PL-icon-256.png",
    "plus_48.png",
    "up_64.png",
    "down_48.png",
    "Settings 3_52px.png",
    "warning_64.png",
    "PL-logo.png",
    "folder-close-icon.png",
    "Cancel_48px.png",
    "Merge_48px.png",
    "delete_64.png",
    "gear_blue_48px_1.png",
    "export_52px.png",
    "delete_48.png",
    "gear_grey_48px.png",
    "Cancel 2_48px.png",
    "clear_48px.png",
    "Checkmark_48px.png",
    "clear_2_64px.png",
    "folderopen_48.png",
    "PL-logo-tiny.png",
    "PL-icon.png",
    "Restart_52px_1.png",
    "record_48px.png",
    "Stop_52px.png",
    "minus_48.png",
    "export_2_48px.png",
    "PL-logo-small.png",
    "globe_64.png",
    "Refresh_flat_64px_1.png",
};

void TestResources::initTestCase()
{
    // The library registers the bundle; this also makes sure it is loaded.
    Q_INIT_RESOURCE(pelqtcommon);
}

void TestResources::imageLoads_data()
{
    QTest::addColumn<QString>("name");
    // One row per image, so a failure names the image and the others are still tried.
    for (const char* name : kImages)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestResources::imageLoads()
{
    QFETCH(QString, name);
    QImage image(QStringLiteral(":/img/") + name);
    // The image is null both when the file is missing and when it cannot be decoded.
    QVERIFY2(!image.isNull(), qPrintable(name));
    QVERIFY(image.hasAlphaChannel());
    // Not a blank placeholder: something is drawn, and the corners are clear.
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128;
    // More than a tenth of the pixels must be over half opaque. For a 48 by 48 image that is 2304
    // / 10 = 230, so at least 231 pixels.
    QVERIFY2(opaque > image.width() * image.height() / 10, qPrintable(name));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestResources::onlyTheNamedImages()
{
    QStringList expected;
    for (const char* name : kImages)
        expected << QString::fromLatin1(name);
    // Both lists are sorted the same way, since the directory's own order need not match.
    // Comparing them whole finds missing and extra files alike, and a name entered twice in
    // kImages would fail too.
    expected.sort();
    QStringList present = QDir(QStringLiteral(":/img")).entryList(QDir::Files);
    present.sort();
    QCOMPARE(present, expected);
}

void TestResources::styleSheetIsStoredCompressed()
{
    QResource sheet(QStringLiteral(":/stylesheet.qss"));
    QVERIFY(sheet.isValid());
    // QResource shows how the data is stored, while QFile below unpacks it on reading. So the
    // first check sees the compression and the last one finds plain text.
    QVERIFY(sheet.compressionAlgorithm() != QResource::NoCompression);
    QFile file(QStringLiteral(":/stylesheet.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("QMainWindow, QDialog"));
}

// Each row holds a selector and pieces of text its rule must contain. The pieces are compared
// literally, so spacing and the case of colours count: "padding: 4px" would not match
// "padding:4px".
void TestResources::styleSheetHasEveryRule_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("declarations");
    // The two gradients start alike and differ only in the end colour: windows and headers use
    // this one, buttons the next.
    const QString gradient = QStringLiteral("stop: 0 #C1DDF2, stop: 1 #779BC4");
    const QString button = QStringLiteral("stop: 0 #C1DDF2, stop: 1 #6692C1");
    QTest::newRow("window") << "QMainWindow, QDialog" << QStringList {gradient};
    QTest::newRow("header") << "QHeaderView::section"
                            << QStringList {gradient, "padding: 4px", "border: 1px solid #EAEFFF", "bold"};
    QTest::newRow("table") << "QTableView" << QStringList {"background: #EAEFFF", "border: 1px solid #C1DDF2"};
    QTest::newRow("item") << "QTableView::item"
                          << QStringList {"selection-background-color: khaki", "selection-color: black"};
    QTest::newRow("focus") << "QTableView::item:focus"
                           << QStringList {
                                  "selection-background-color: LightGoldenrodYellow", "selection-color: black"};
    QTest::newRow("button") << "QPushButton, QToolButton"
                            << QStringList {button, "border: 1px solid #6692C1", "padding: 5px 15px 5px 15px"};
    QTest::newRow("hover") << "QPushButton:hover, QToolButton:hover"
                           << QStringList {button, "border: 1px solid #DDFDFF"};
    // The button's two colours in reverse order, which is why the shared button text is not used.
    QTest::newRow("pressed") << "QPushButton:pressed, QToolButton:pressed"
                             << QStringList {"stop: 0 #6692C1, stop: 1 #C1DDF2", "border: 1px solid #DDFDFF"};
    // The selector holds brackets, which mean something else in a regular expression. The test
    // escapes it, so it can be written here as in the sheet.
    QTest::newRow("logo") << "QPushButton[accessibleName=\"logoImage\"], QPushButton[accessibleName=\"gearIcon\"]"
                          << QStringList {"background: transparent", "border: none", "padding: 0px"};
    QTest::newRow("pane") << "QTabWidget::pane" << QStringList {"border: 0px"};
    QTest::newRow("tabs") << "QWidget#tabLocalLogging, QWidget#tabRemoteFiles, QWidget#tabWavMerge"
                          << QStringList {"background: #EAEFFF"};
    QTest::newRow("group") << "QGroupBox"
                           << QStringList {"background: #EAEFFF", "border: 1px solid #779BC4", "border-radius: 5px",
                                  "margin-top: 5ex"};
    QTest::newRow("topLevel") << "QGroupBox[accessibleName=\"topLevel\"]" << QStringList {"font: bold 12px"};
    QTest::newRow("title") << "QGroupBox::title" << QStringList {"subcontrol-origin: margin", "padding: 0 3px"};
    QTest::newRow("tab") << "QTabBar::tab"
                         << QStringList {"background: #C1DDF2", "color: white", "border-top-left-radius: 0px",
                                "border-top-right-radius: 12px", "font: bold 12px", "min-width: 10em",
                                "min-height: 10ex", "padding: 5px"};
    QTest::newRow("selected") << "QTabBar::tab:selected" << QStringList {"background: #779BC4"};
    QTest::newRow("scroll") << "QScrollBar" << QStringList {"background: #779BC4", "border-width: 0px"};
}

// Finds the rule by its selector and looks for each piece inside its braces. Other declarations in
// the rule, and their order, do not matter.
void TestResources::styleSheetHasEveryRule()
{
    QFETCH(QString, selector);
    QFETCH(QStringList, declarations);
    QFile file(QStringLiteral(":/stylesheet.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    // The rule whose selector line is exactly this one.
    const QRegularExpression rule(
        QStringLiteral("(^|\\n)") + QRegularExpression::escape(selector) + QStringLiteral("\\s*\\{([^}]*)\\}"));
    // Only white space may stand between the selector and the brace, so "QTableView" does not
    // match the rule for "QTableView::item". The line start keeps it from matching the tail of a
    // longer selector. Group 2 is the text up to the first closing brace. Only the first matching
    // rule is looked at.
    const QRegularExpressionMatch m = rule.match(sheet);
    QVERIFY2(m.hasMatch(), qPrintable(selector));
    for (const QString& d : declarations)
        QVERIFY2(m.captured(2).contains(d), qPrintable(selector + ": " + d));
}

void TestResources::styleSheetParses()
{
    // A sheet Qt cannot parse prints a warning and is dropped whole.
    QFile file(QStringLiteral(":/stylesheet.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Static because a message handler is a plain function pointer: the lambda can capture
    // nothing, but it can reach a static. It outlives the call, so it is emptied before use.
    static QStringList warnings;
    warnings.clear();
    // From here until the old handler is back, warnings are collected and all other messages are
    // dropped.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtWarningMsg)
                warnings << msg;
        });
    QWidget w;
    w.setStyleSheet(QString::fromLatin1(file.readAll()));
    // Has the style applied now, without showing the widget, so that a parse warning comes while
    // the handler is still in place.
    w.ensurePolished();
    // Restored before the check, because QVERIFY2 returns from the function on failure and would
    // leave the collecting handler installed.
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
