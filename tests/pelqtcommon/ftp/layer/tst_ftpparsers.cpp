// SPDX-License-Identifier: MIT
// Reply assembly and listing parsing, from real server lines and from junk.

#include "pelftplistparser.h"
#include "pelftpname.h"
#include "pelftpreplyparser.h"
#include "pelqtpeertext.h"
#include "utctime.h"

#include <QRandomGenerator>
#include <QtTest>

// Feeds byte strings to PelFtpReplyParser and PelFtpListParser and checks what comes out, with no
// network involved. Replies are taken from the first through hasReply() and takeReply() after
// feed(); the second appends entries to a caller's list from feed(), and finish() delivers a last
// line that has no line end. Single listing lines also go through the static parseLine(), with
// kNow as the current time, so that dates without a year come out the same on every run. Each
// group of accepted input has a counterpart that must be refused or skipped, and a final test runs
// both parsers on random input.
class TestFtpParsers : public QObject
{
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void replySplitAnywhere();
    void replyRejects_data();
    void replyRejects();
    void unixLines_data();
    void unixLines();
    void unixYearless();
    void dosLines_data();
    void dosLines();
    void skippedLines_data();
    void skippedLines();
    void listingAcrossPackets();
    void overlongListingLineDropped();
    void randomBytes();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
};

using Replies = QList<QPair<int, QStringList>>;

void TestFtpParsers::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("HYD1001_20200101_120000.wav") << "HYD1001_20200101_120000.wav";
    // The literal is split because a hex escape takes in every hex digit that follows: "\x9fe"
    // would be read as one escape. The row below is split for the same reason.
    QTest::newRow("UTF-8") << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                         "e.wav")
                           << QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                                "e.wav");
    // The byte e4 would open a three-byte UTF-8 sequence, but the "1" after it cannot continue
    // one, so the byte is kept as an odd one and shown escaped.
    QTest::newRow("Latin-1") << QByteArray("HYD\xe4"
                                           "1001.wav")
                             << "HYD\\xe41001.wav";
    // The bytes e2 82 start a three-byte sequence whose last byte is absent. Both have to survive,
    // each escaped by itself.
    QTest::newRow("cut sequence at the end") << QByteArray("a\xe2\x82") << "a\\xe2\\x82";
    // Decoded carelessly, c0 af gives 2f, the slash. UTF-8 forbids such long forms, and accepting
    // this one would put a path separator into a name.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf"
                                                  "x")
                                    << "\\xc0\\xafx";
    // These bytes work out to U+DCC0, a surrogate, which UTF-8 may not encode.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\x80") << "\\xed\\xb3\\x80";
    // Works out to U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xf4\\x90\\x80\\x80";
}

// A name goes back to the server as the bytes it came as, whatever its
// encoding, and listings keep it so; people see the odd bytes escaped.
void TestFtpParsers::namesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString name = PelFtpName::fromWire(bytes);
    QCOMPARE(PelFtpName::toWire(name), bytes);
    QCOMPARE(PelQtPeerText::shown(name), shown);
    QList<QUrlInfo> entries;
    PelFtpListParser parser;
    parser.feed("-rw-r--r--    1 0        0            4096 Jan 01  2020 " + bytes + "\r\n", &entries);
    QCOMPARE(entries.size(), 1);
    // Compares the bytes instead of the text, so the name is proven to pass unchanged through the
    // listing parser as well.
    QCOMPARE(PelFtpName::toWire(entries.first().name()), bytes);
}

void TestFtpParsers::replies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Replies>("expected");

    QTest::newRow("single") << QByteArray("220 Recorder file service\r\n")
                            << Replies {{220, {"Recorder file service"}}};
    QTest::newRow("bare LF") << QByteArray("230 Login successful.\n") << Replies {{230, {"Login successful."}}};
    QTest::newRow("two in one packet") << QByteArray("200 Switching to Binary mode.\r\n213 4096\r\n")
                                       << Replies {{200, {"Switching to Binary mode."}}, {213, {"4096"}}};
    // A hyphen after the code opens a multi-line reply, and the same code followed by a blank
    // closes it. Middle lines that repeat code and hyphen lose that prefix.
    QTest::newRow("multi-line, coded middle lines") << QByteArray("220-Welcome\r\n220-to the recorder\r\n220 ready\r\n")
                                                    << Replies {{220, {"Welcome", "to the recorder", "ready"}}};
    // Middle lines without a code are kept whole, with their leading blank.
    QTest::newRow("multi-line, free middle lines")
        << QByteArray("211-Features:\r\n EPSV\r\n PASV\r\n SIZE\r\n211 End\r\n")
        << Replies {{211, {"Features:", " EPSV", " PASV", " SIZE", "End"}}};
    // Only the code that opened the reply can close it; a line with another code is kept as text,
    // code included.
    QTest::newRow("other code inside multi-line")
        << QByteArray("230-Note:\r\n250 is not the end\r\n230 Login successful.\r\n")
        << Replies {{230, {"Note:", "250 is not the end", "Login successful."}}};
    // A code without text gives one empty line, not an empty list.
    QTest::newRow("code alone") << QByteArray("226\r\n") << Replies {{226, {""}}};
    // "226 Trans" has no line end yet, so feed() succeeds but only the 150 reply can be taken.
    QTest::newRow("incomplete waits") << QByteArray("150 Here comes\r\n226 Trans") << Replies {{150, {"Here comes"}}};
}

void TestFtpParsers::replies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Replies, expected);
    PelFtpReplyParser p;
    QVERIFY(p.feed(bytes));
    Replies got;
    // One feed() may complete several replies. They queue up and are taken in the order received.
    while (p.hasReply()) {
        const PelFtpReply r = p.takeReply();
        got.append({r.code, r.lines});
    }
    QCOMPARE(got, expected);
}

// The same replies whatever the packet boundaries.
void TestFtpParsers::replySplitAnywhere()
{
    const QByteArray bytes("220-Welcome\r\n220 ready\r\n331 Please specify the password.\r\n"
                           "230 Login successful.\r\n");
    // Two cuts make three pieces, some of them empty. The first cut visits every position, so it
    // also falls inside a code and between CR and LF; the second moves in steps of 3 to keep the
    // number of pairs down.
    for (int cut1 = 0; cut1 <= bytes.size(); ++cut1) {
        for (int cut2 = cut1; cut2 <= bytes.size(); cut2 += 3) {
            PelFtpReplyParser p;
            QVERIFY(p.feed(bytes.left(cut1)));
            QVERIFY(p.feed(bytes.mid(cut1, cut2 - cut1)));
            QVERIFY(p.feed(bytes.mid(cut2)));
            QList<int> codes;
            while (p.hasReply())
                codes << p.takeReply().code;
            // The two 220 lines form one reply, so three codes are expected from four lines.
            QCOMPARE(codes, (QList<int> {220, 331, 230}));
        }
    }
}

void TestFtpParsers::replyRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a reply") << QByteArray("hello there\r\n");
    QTest::newRow("two digits") << QByteArray("22 short\r\n");
    // After three digits only a blank, a hyphen or the line end may follow.
    QTest::newRow("digits run on") << QByteArray("2200 ok\r\n");
    // There is no line end, so the limit has to act while the line is still being buffered, not
    // when it is complete.
    QTest::newRow("overlong line without end") << QByteArray(PelFtpReplyParser::MaxLineLength + 10, 'x');
    // The text alone fills the limit, and the four characters of "220 " take the line over it.
    QTest::newRow("overlong coded line") << QByteArray("220 ") + QByteArray(PelFtpReplyParser::MaxLineLength, 'y') +
            "\r\n";
    QByteArray endless("220-start\r\n");
    // With <= the loop adds MaxReplyLines + 1 lines to the opening one, so the reply is over the
    // limit without ever being closed.
    for (int i = 0; i <= PelFtpReplyParser::MaxReplyLines; ++i)
        endless += "220-more\r\n";
    QTest::newRow("endless multi-line reply") << endless;
    QByteArray wide("220-start\r\n");
    // Each turn adds 4 + 4000 + 2 = 4006 bytes. To test the byte limit and not another one, a line
    // has to stay within MaxLineLength and the number of lines within MaxReplyLines; keep that in
    // mind when changing the limits.
    while (wide.size() <= PelFtpReplyParser::MaxReplyBytes)
        wide += "220-" + QByteArray(4000, 'w') + "\r\n";
    QTest::newRow("multi-line reply beyond its byte limit") << wide;
}

void TestFtpParsers::replyRejects()
{
    QFETCH(QByteArray, bytes);
    PelFtpReplyParser p;
    QVERIFY(!p.feed(bytes));
    QVERIFY(p.failed());
    QVERIFY(!p.errorString().isEmpty());
    // A failure is final for the parser object: even a well-formed reply is refused afterwards.
    // The next check shows that the refused bytes are not held on to.
    QVERIFY(!p.feed("220 ok\r\n")); // stays failed
    QCOMPARE(p.bufferedBytes(), 0);
}

// The current time as the listing parser is to see it. Lines that show a clock time instead of a
// year get their year from it, so a real clock here would make the expected dates drift.
static const QDateTime kNow = utc(2020, 6, 15, 12, 0);

void TestFtpParsers::unixLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<bool>("isSymLink");
    QTest::addColumn<QString>("owner");

    QTest::newRow("recording") << "-rw-r--r--    1 0        0          192044 Jan 01  2020 HYD1234_20200101_120000.wav"
                               << "HYD1234_20200101_120000.wav" << qint64(192044) << utc(2020, 1, 1) << false << false
                               << "0";
    QTest::newRow("directory") << "drwxr-xr-x    2 ftp      ftp          4096 Mar 15  2019 Data"
                               << "Data" << qint64(4096) << utc(2019, 3, 15) << true << false << "ftp";
    QTest::newRow("recent, with time") << "-rw-r--r--    1 0        0              17 Jun 14 09:30 notes.txt"
                                       << "notes.txt" << qint64(17) << utc(2020, 6, 14, 9, 30) << false << false << "0";
    // The name is the rest of the line, so the double blank inside it must survive; splitting on
    // blanks and joining again would lose one.
    QTest::newRow("name with blanks") << "-rw-r--r--    1 0        0               5 Feb 29  2020 two  blanks.txt"
                                      << "two  blanks.txt" << qint64(5) << utc(2020, 2, 29) << false << false << "0";
    // The arrow and the target are cut from the name, while the size stays the one listed for the
    // link.
    QTest::newRow("symbolic link") << "lrwxrwxrwx    1 0        0              11 Apr 02  2020 latest.wav -> HYD1_x.wav"
                                   << "latest.wav" << qint64(11) << utc(2020, 4, 2) << false << true << "0";
    // With one column fewer, the size is not at the same position counted from the left as in the
    // other rows.
    QTest::newRow("no group column") << "-rw-r--r-- 1 recorder 8123456789 Dec 31  2019 big.wav"
                                     << "big.wav" << qint64(8123456789LL) << utc(2019, 12, 31) << false << false
                                     << "recorder";
    // This is 2^32 + 1, so a size squeezed into 32 bits would come out as 1.
    QTest::newRow("size above 4 GiB") << "-rw-r--r--    1 0        0      4294967297 May 05  2020 long.wav"
                                      << "long.wav" << qint64(4294967297LL) << utc(2020, 5, 5) << false << false << "0";
    // The owner "may" must not be taken for the month, or the columns around it would be read as
    // size and day.
    QTest::newRow("owner named like a month") << "-rw-r--r--    1 may      staff          42 Oct 07  2018 a.wav"
                                              << "a.wav" << qint64(42) << utc(2018, 10, 7) << false << false << "may";
    // A mark may follow the ten mode characters without making the mode invalid.
    QTest::newRow("ACL marker") << "-rw-r--r--+   1 0        0               3 Nov 11  2011 acl.txt"
                                << "acl.txt" << qint64(3) << utc(2011, 11, 11) << false << false << "0";
}

void TestFtpParsers::unixLines()
{
    QFETCH(QString, line);
    QUrlInfo info;
    QVERIFY(PelFtpListParser::parseLine(line, &info, kNow));
    QVERIFY(info.isValid());
    QTEST(info.name(), "name");
    QTEST(info.size(), "size");
    QTEST(info.lastModified(), "modified");
    QTEST(info.isDir(), "isDir");
    QTEST(info.isSymLink(), "isSymLink");
    QTEST(info.owner(), "owner");
    QFETCH(bool, isDir);
    QFETCH(bool, isSymLink);
    // A symbolic link counts as neither a file nor a directory.
    QCOMPARE(info.isFile(), !isDir && !isSymLink);
}

// A date shown with a time lies within the last year: one that would be in
// the future belongs to the year before.
void TestFtpParsers::unixYearless()
{
    QUrlInfo info;
    // In 2020 this date would be six months after kNow, so the year becomes 2019.
    QVERIFY(PelFtpListParser::parseLine("-rw-r--r--    1 0        0               1 Dec 24 18:00 x.wav", &info, kNow));
    QCOMPARE(info.lastModified(), utc(2019, 12, 24, 18, 0));
    // Only 20 hours after kNow, so the year stays 2020. A server clock slightly ahead must not
    // throw a new file back by a year.
    QVERIFY(PelFtpListParser::parseLine("-rw-r--r--    1 0        0               1 Jun 16 08:00 y.wav", &info, kNow));
    QCOMPARE(info.lastModified(), utc(2020, 6, 16, 8, 0)); // tomorrow: clock slack
    // Checks info as filled by the second line: rw-r--r-- gives read and write for the owner and
    // read for group and others.
    QCOMPARE(
        info.permissions(), QUrlInfo::ReadOwner | QUrlInfo::WriteOwner | QUrlInfo::ReadGroup | QUrlInfo::ReadOther);
}

void TestFtpParsers::dosLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<bool>("isDir");

    // The month comes first, so 01-15-20 is 15 January. A directory shows <DIR> in place of a size
    // and gets size 0.
    QTest::newRow("directory") << "01-15-20  09:05AM       <DIR>          Data"
                               << "Data" << qint64(0) << utc(2020, 1, 15, 9, 5) << true;
    // 12 PM stays hour 12; adding 12 as for the other afternoon hours would give 24.
    QTest::newRow("file, afternoon") << "01-15-20  12:30PM               192044 HYD1234_20200115_123000.wav"
                                     << "HYD1234_20200115_123000.wav" << qint64(192044) << utc(2020, 1, 15, 12, 30)
                                     << false;
    // 12 AM is hour 0, and 02-01 is 1 February.
    QTest::newRow("midnight") << "02-01-21  12:00AM                   10 n.txt"
                              << "n.txt" << qint64(10) << utc(2021, 2, 1, 0, 0) << false;
    QTest::newRow("four-digit year, 24 h") << "12-31-1999  23:59                  7 old name.wav"
                                           << "old name.wav" << qint64(7) << utc(1999, 12, 31, 23, 59) << false;
    // Two-digit years fall into two centuries: 98 becomes 1998, while 20 and 21 above become 2020
    // and 2021.
    QTest::newRow("last century") << "07-04-98  01:00PM                1 a.txt"
                                  << "a.txt" << qint64(1) << utc(1998, 7, 4, 13, 0) << false;
}

void TestFtpParsers::dosLines()
{
    QFETCH(QString, line);
    QUrlInfo info;
    QVERIFY(PelFtpListParser::parseLine(line, &info, kNow));
    QTEST(info.name(), "name");
    QTEST(info.size(), "size");
    QTEST(info.lastModified(), "modified");
    QTEST(info.isDir(), "isDir");
}

void TestFtpParsers::skippedLines_data()
{
    QTest::addColumn<QString>("line");
    // A normal heading in Unix listings. Skipping it is no error, as listingAcrossPackets() relies
    // on.
    QTest::newRow("total") << "total 24";
    QTest::newRow("empty") << "";
    QTest::newRow("banner") << "Here comes the listing";
    QTest::newRow("size beyond 64 bits") << "-rw-r--r--    1 0  0  99999999999999999999999 Jan 01  2020 huge.wav";
    QTest::newRow("negative size") << "-rw-r--r--    1 0  0  -5 Jan 01  2020 neg.wav";
    QTest::newRow("day 32") << "-rw-r--r--    1 0  0  5 Jan 32  2020 d.wav";
    // 2020 is a leap year, so 29 February is accepted in unixLines() while the 30th is not.
    QTest::newRow("30 February") << "-rw-r--r--    1 0  0  5 Feb 30  2020 d.wav";
    QTest::newRow("hour 25") << "-rw-r--r--    1 0  0  5 Jan 03 25:10 d.wav";
    QTest::newRow("no name") << "-rw-r--r--    1 0  0  5 Jan 03  2020";
    QTest::newRow("bad mode") << "-rw-r--r-Q    1 0  0  5 Jan 03  2020 d.wav";
    QTest::newRow("DOS month 13") << "13-01-20  09:05AM    12 f.wav";
    // With AM or PM the hour runs from 1 to 12, so 13 is refused although it would do on a 24-hour
    // clock.
    QTest::newRow("DOS 13 PM") << "01-01-20  13:05PM    12 f.wav";
    QTest::newRow("DOS size beyond 64 bits") << "01-01-20  01:05PM  123456789012345678901 f.wav";
    QTest::newRow("DOS no name") << "01-01-20  01:05PM  <DIR>";
}

void TestFtpParsers::skippedLines()
{
    QFETCH(QString, line);
    QUrlInfo info;
    QVERIFY(!PelFtpListParser::parseLine(line, &info, kNow));
    // A refused line must not leave a half-filled entry that a caller could take for a real one.
    QVERIFY(!info.isValid());
}

void TestFtpParsers::listingAcrossPackets()
{
    // The last line has no line end on purpose: only finish() can tell that it is complete.
    const QByteArray listing = "total 8\r\n"
                               "-rw-r--r--    1 0        0            4096 Jan 01  2020 HYD1234_20200101_120000.wav\r\n"
                               "drwxr-xr-x    2 0        0            4096 Jan 01  2020 old\r\n"
                               "-rw-r--r--    1 0        0              17 Jan 02  2020 HYD1234_20200102_000000.txt";
    // Cuts at every position, both ends included, so one piece may be empty and a CR may be parted
    // from its LF. The entries must be the same three each time, with the "total" line skipped.
    for (int cut = 0; cut <= listing.size(); ++cut) {
        PelFtpListParser p(kNow);
        QList<QUrlInfo> out;
        p.feed(listing.left(cut), &out);
        p.feed(listing.mid(cut), &out);
        p.finish(&out);
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].name(), QStringLiteral("HYD1234_20200101_120000.wav"));
        QVERIFY(out[1].isDir());
        QCOMPARE(out[2].name(), QStringLiteral("HYD1234_20200102_000000.txt"));
    }
}

void TestFtpParsers::overlongListingLineDropped()
{
    PelFtpListParser p(kNow);
    QList<QUrlInfo> out;
    const QByteArray longName(PelFtpListParser::MaxLineLength * 3, 'n');
    p.feed("-rw-r--r--    1 0        0               1 Jan 01  2020 ", &out);
    // The start of a valid line is already in the parser, and this adds nine times the line limit
    // in three pieces. The parser has to go on discarding across feeds until the line ends.
    for (int i = 0; i < 3; ++i)
        p.feed(longName, &out);
    // The leading CR LF ends the overlong line. The line after it must be read normally, so
    // exactly one entry comes out.
    p.feed("\r\n-rw-r--r--    1 0        0               2 Jan 01  2020 after.wav\r\n", &out);
    p.finish(&out);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].name(), QStringLiteral("after.wav"));
}

// Random bytes, lines of random tokens and truncated real lines: the parsers
// answer without crashing, and hold no more than their limits.
void TestFtpParsers::randomBytes()
{
    // The fixed seed makes every run use the same input, so a failure can be repeated.
    QRandomGenerator rng(20200101);
    const QList<QByteArray> words {"-rw-r--r--", "drwxr-xr-x", "1", "0", "Jan", "Feb", "31", "29", "2020", "12:00",
        "99999999999999999999", "<DIR>", "01-01-20", "12:00PM", "220-", "220", " ", "\r\n", "\n", "x.wav", "->"};
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        const int n = int(rng.bounded(1, 400));
        // Odd rounds use raw bytes, which rarely look like a line. Even rounds join real tokens, a
        // blank following about two in three, to get deeper into the parsers; with n below 4 they
        // give empty input.
        if (round % 2) {
            bytes.resize(n);
            for (int i = 0; i < n; ++i)
                bytes[i] = char(rng.bounded(256));
        } else {
            for (int i = 0; i < n / 4; ++i)
                bytes += words[int(rng.bounded(words.size()))] + (rng.bounded(3) ? " " : "");
        }
        PelFtpReplyParser rp;
        // The result is ignored because random input may rightly be refused; the limit checked
        // below has to hold either way.
        rp.feed(bytes);
        while (rp.hasReply())
            rp.takeReply();
        // The most that may be held is one reply still being assembled plus one line still without
        // its end.
        QVERIFY(rp.bufferedBytes() <= PelFtpReplyParser::MaxReplyBytes + PelFtpReplyParser::MaxLineLength);

        PelFtpListParser lp(kNow);
        QList<QUrlInfo> out;
        lp.feed(bytes, &out);
        lp.finish(&out);
        // Whatever the parser does accept must be a complete entry, with a name, a size that is
        // not negative and a real date.
        for (const QUrlInfo& i : out) {
            QVERIFY(!i.name().isEmpty());
            QVERIFY(i.size() >= 0);
            QVERIFY(i.lastModified().isValid());
        }
    }
}

// Runs on Qt's core application, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestFtpParsers)
#include "tst_ftpparsers.moc"
