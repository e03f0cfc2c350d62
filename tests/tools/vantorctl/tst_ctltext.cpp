// What the client shows of a peer's text: never a control character, never
// bytes a terminal could take for anything but text.

#include "ctltext.h"

#include <QtTest>

// Feeds raw bytes to ctlPeerText() and compares the text it returns, one data row for each kind of
// input. Control characters must come out as visible escapes, valid UTF-8 unchanged, and broken
// UTF-8 as replacement characters. Every row goes through both the QByteArray and the std::string
// form, and its result is then searched for control characters.
class TestCtlText : public QObject
{
    Q_OBJECT

private slots:
    void peerText_data();
    void peerText();
};

void TestCtlText::peerText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << QByteArray("HF deep 200") << QString("HF deep 200");
    QTest::newRow("clear screen") << QByteArray("\x1b[2J") << QString("\\x1b[2J");
    QTest::newRow("set title") << QByteArray("\x1b]0;PWNED\x07\x1b[31mred")
                               << QString("\\x1b]0;PWNED\\x07\\x1b[31mred");
    QTest::newRow("line breaks and tab") << QByteArray("a\nb\rc\td") << QString("a\\x0ab\\x0dc\\x09d");
    // The length is given because the constructor would otherwise stop at the NUL.
    QTest::newRow("nul and delete") << QByteArray("a\0b\x7f", 4) << QString("a\\x00b\\x7f");
    // These two bytes are valid UTF-8 for U+009B. The literal is split so that the 2 isn't read as
    // part of the hex escape.
    QTest::newRow("C1 sequence start") << QByteArray("\xc2\x9b" "2J") << QString("\\u009b2J");
    // Doubling the backslash keeps typed text apart from an escaped ESC byte.
    QTest::newRow("backslash stays unambiguous") << QByteArray("C:\\x1b") << QString("C:\\\\x1b");
    QTest::newRow("UTF-8 kept") << QByteArray("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x90\x8b")
                                << QString::fromUtf8("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x90\x8b");
    QTest::newRow("stray byte") << QByteArray("a\xff" "b") << QString::fromUtf8("a\xef\xbf\xbd" "b");
    // One replacement character for each byte, not one for the sequence.
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80")
                                       << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

void TestCtlText::peerText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(ctlPeerText(bytes), shown);
    QCOMPARE(ctlPeerText(bytes.toStdString()), shown);
    // Whatever arrives, nothing below a space or in the C1 block is left.
    for (const QChar c : ctlPeerText(bytes))
        QVERIFY(c.unicode() >= 0x20 && c.unicode() != 0x7f && (c.unicode() < 0x80 || c.unicode() >= 0xa0));
}

QTEST_APPLESS_MAIN(TestCtlText)
#include "tst_ctltext.moc"
