// SPDX-License-Identifier: MIT
// What the programs show of a peer's or a file's text: never a control
// character, never a mark that turns the text around, never bytes a terminal
// could take for anything but text.

#include "pelpeertext.h"
#include "pelqtpeertext.h"

#include <QJsonObject>
#include <QtTest>

// The tests feed plain, hostile and malformed text to PelPeerText and PelQtPeerText and compare
// the result with the exact escaped form. There are three ways of showing text: shown() decodes
// UTF-8 or takes UTF-16, ascii() treats bytes one by one, and json() escapes within a JSON
// document that must still read back unchanged. The standard-string and Qt versions of shown()
// have to agree. Expected strings hold doubled backslashes because the escapes are visible text,
// not control characters.
class TestPelPeerText : public QObject
{
    Q_OBJECT

private slots:
    void peerText_data();
    void peerText();
    void utf16Text_data();
    void utf16Text();
    void codes_data();
    void codes();
    void json();
};

void TestPelPeerText::peerText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << QByteArray("HF deep 200") << QString("HF deep 200");
    // Control characters below 0x80 become \x and two digits; the harmless rest of the sequence
    // stays as it was.
    QTest::newRow("clear screen") << QByteArray("\x1b[2J") << QString("\\x1b[2J");
    QTest::newRow("set title") << QByteArray("\x1b]0;PWNED\x07\x1b[31mred")
                               << QString("\\x1b]0;PWNED\\x07\\x1b[31mred");
    QTest::newRow("line breaks and tab") << QByteArray("a\nb\rc\td") << QString("a\\x0ab\\x0dc\\x09d");
    // The length is given because the text contains a nul, at which the constructor would
    // otherwise stop.
    QTest::newRow("nul and delete") << QByteArray("a\0b\x7f", 4) << QString("a\\x00b\\x7f");
    QTest::newRow("C1 sequence start") << QByteArray("\xc2\x9b"
                                                     "2J")
                                       << QString("\\u009b2J");
    // U+0080 and U+009F are the two ends of the C1 block; U+00A0 just after it is ordinary text
    // and stays.
    QTest::newRow("C1 ends") << QByteArray("\xc2\x80\xc2\x9f\xc2\xa0") << QString::fromUtf8("\\u0080\\u009f\xc2\xa0");
    // The input is a real backslash followed by "x1b". Doubling it keeps it apart from an escape
    // character, which is shown as \x1b with a single backslash.
    QTest::newRow("backslash stays unambiguous") << QByteArray("C:\\x1b") << QString("C:\\\\x1b");
    // "evil\u202Egnp.wav" reads as "evilvaw.png" on a screen.
    QTest::newRow("right-to-left override") << QByteArray("evil\xe2\x80\xae"
                                                          "gnp.wav")
                                            << QString("evil\\u202egnp.wav");
    QTest::newRow("marks") << QByteArray("\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c") << QString("\\u200e\\u200f\\u061c");
    QTest::newRow("embeddings and pop") << QByteArray("\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad")
                                        << QString("\\u202a\\u202b\\u202c\\u202d");
    QTest::newRow("isolates") << QByteArray("\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9")
                              << QString("\\u2066\\u2067\\u2068\\u2069");
    QTest::newRow("line and paragraph separators") << QByteArray("a\xe2\x80\xa8"
                                                                 "b\xe2\x80\xa9")
                                                   << QString("a\\u2028b\\u2029");
    // U+200D, U+202F, U+2065 and U+206A lie directly beside the escaped ranges, so a range that is
    // one too wide fails here.
    QTest::newRow("neighbours of the marks kept")
        << QByteArray("\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa")
        << QString::fromUtf8("\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa");
    QTest::newRow("UTF-8 kept") << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                              "e \xe2\x82\xac \xf0\x9f\x90\x8b")
                                << QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                                     "e \xe2\x82\xac \xf0\x9f\x90\x8b");
    QTest::newRow("stray byte") << QByteArray("a\xff"
                                              "b")
                                << QString::fromUtf8("a\xef\xbf\xbd"
                                                     "b");
    // The two bytes of the unfinished sequence give two replacement characters, one per byte and
    // not one for the whole.
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd");
    // The escape byte after the cut sequence must not be swallowed as part of it; it is still
    // shown as \x1b.
    QTest::newRow("cut before a control") << QByteArray("\xe2\x1b[2J") << QString::fromUtf8("\xef\xbf\xbd\\x1b[2J");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd");
    // E0 80 9B would decode to 0x1B in a lax decoder. An overlong form is invalid UTF-8, so each
    // byte is replaced and no escape character results.
    QTest::newRow("overlong escape") << QByteArray("\xe0\x80\x9b")
                                     << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // These bytes would stand for U+D800, half of a UTF-16 pair, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80")
                                       << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // These bytes would stand for U+110000, the first value beyond Unicode's range.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                   << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

void TestPelPeerText::peerText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // The same bytes go through the standard-string version and both byte versions of the Qt
    // class, so the implementations cannot drift apart unnoticed.
    QCOMPARE(QString::fromStdString(PelPeerText::shown(bytes.toStdString())), shown);
    QCOMPARE(PelQtPeerText::shown(bytes), shown);
    QCOMPARE(PelQtPeerText::shown(bytes.toStdString()), shown);
    // Text already decoded by Qt is shown alike where Qt decodes alike.
    if (!shown.contains(QChar(QChar::ReplacementCharacter)))
        QCOMPARE(PelQtPeerText::shown(QString::fromUtf8(bytes.constData(), bytes.size())), shown);
    // Whatever arrives, nothing below a space, in the C1 block or among
    // the marks is left.
    for (const QChar c : PelQtPeerText::shown(bytes)) {
        const ushort u = c.unicode();
        // This checks the rule itself, apart from the expected strings, so a new row whose
        // expectation is wrong in this respect still fails.
        QVERIFY(u >= 0x20 && u != 0x7f && (u < 0x80 || u >= 0xa0));
        QVERIFY(u != 0x061c && u != 0x200e && u != 0x200f && (u < 0x2028 || u > 0x202e) && (u < 0x2066 || u > 0x2069));
    }
}

void TestPelPeerText::utf16Text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // U+1F40B is the pair D83D DC0B in UTF-16. The next two rows use its halves alone, and each is
    // replaced.
    QTest::newRow("pair kept") << QString::fromUtf8("\xf0\x9f\x90\x8b") << QString::fromUtf8("\xf0\x9f\x90\x8b");
    QTest::newRow("lone high") << (QString("a") + QChar(0xd83d) + "b")
                               << QString::fromUtf8("a\xef\xbf\xbd"
                                                    "b");
    // A surrogate at the very end checks that the code does not need a following character to
    // judge it.
    QTest::newRow("lone low at end") << (QString("a") + QChar(0xdc0b)) << QString::fromUtf8("a\xef\xbf\xbd");
    QTest::newRow("override") << (QString("x") + QChar(0x202e) + QChar(0x1b)) << QString("x\\u202e\\x1b");
}

void TestPelPeerText::utf16Text()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(PelQtPeerText::shown(text), shown);
}

void TestPelPeerText::codes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("chunk code") << QByteArray("fmt ") << QString("fmt ");
    QTest::newRow("escape in a code") << QByteArray("\x1b[2J") << QString("\\x1b[2J");
    QTest::newRow("high bytes one by one") << QByteArray("\xc2\x9b\xff") << QString("\\xc2\\x9b\\xff");
    QTest::newRow("delete, nul, backslash") << QByteArray("\x7f\0\\", 3) << QString("\\x7f\\x00\\\\");
}

void TestPelPeerText::codes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(PelQtPeerText::ascii(bytes), shown);
    if (bytes.size() == 1)
        QCOMPARE(QString::fromStdString(PelPeerText::ascii(uint8_t(bytes.at(0)))), shown);
}

void TestPelPeerText::json()
{
    // The text reads back whole; what a terminal would act on is escaped.
    const QString text = QString("a") + QChar(0x202e) + QChar(0x9b) + QChar(0x1b) + "\\" + QChar(0x7f) + "\u00e9";
    const QByteArray out = PelQtPeerText::json(QJsonDocument(QJsonObject {{"k", text}}));
    QCOMPARE(out, QByteArray("{\"k\":\"a\\u202e\\u009b\\u001b\\\\\\u007f\xc3\xa9\"}"));
    // The escapes are JSON's own, so a parser gets back the original text, unlike with shown().
    QCOMPARE(QJsonDocument::fromJson(out).object().value("k").toString(), text);
}

// These are plain text conversions that need no event loop, so the test runs without an
// application object.
QTEST_APPLESS_MAIN(TestPelPeerText)
#include "tst_pelpeertext.moc"
