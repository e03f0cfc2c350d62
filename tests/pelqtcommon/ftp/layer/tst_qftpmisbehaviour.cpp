// SPDX-License-Identifier: MIT
// The FTP client against servers that misbehave in ways a real server
// will not on request.

#include "fakeftpserver.h"
#include "ftpsignallog.h"
#include "qftp.h"

#include <QtTest>

// Puts the client in front of a scripted server whose replies, timing and data a test can bend,
// and checks that it ends with the right error, state and bytes. init() creates a fresh
// FakeFtpServer before a test or data row and cleanup() deletes it, so settings made on it need no
// resetting. A test sets the server's fields first, then queues commands, often through fetch(),
// and turns the event loop until the log shows done or a certain finished line. m_file, 300000
// bytes long, is the reference for complete, cut and overlong transfers.
class TestQFtpMisbehaviour : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void repliesTrickledByteByByte();
    void passiveReplyNamingAnotherHost_data();
    void passiveReplyNamingAnotherHost();
    void droppedDataConnection_data();
    void droppedDataConnection();
    void stallAfterTransferStarts();
    void abortAnsweredAnyWay_data();
    void abortAnsweredAnyWay();
    void listingAbortedHalfway();
    void sizeDecidesCompletion_data();
    void sizeDecidesCompletion();
    void serverThatNeverGreets();
    void endlessControlData();
    void lineBreakInFileNameRefused();
    void unusablePassiveReply();
    void connectionRefused();
    void commandsWithoutConnection();

private:
    // connect, login, cd Data, get name, close
    int fetch(QFtp& ftp, const QString& name);
    // Returns on the first done, and at once if one is already logged. Tests with a second batch
    // of commands therefore wait for the finished line of that command.
    bool waitDone(FtpSignalLog& log, int msecs = 10000)
    {
        return QTest::qWaitFor([&] { return log.doneCount > 0; }, msecs);
    }

    FakeFtpServer* m_server = nullptr;
    QByteArray m_file;
};

void TestQFtpMisbehaviour::init()
{
    m_server = new FakeFtpServer(this);
    QVERIFY(m_server->listen());
    m_file.clear();
    // Makes neighbouring bytes differ: i = 1 gives 7919 >> 3 = 989, stored as 221, and i = 2 gives
    // 1979, stored as 187. The product reaches 2375692081, too much for a signed 32-bit int but
    // not for quint32.
    for (int i = 0; i < 300000; ++i)
        m_file += char((quint32(i) * 7919u) >> 3);
    m_server->files.insert(QStringLiteral("HYD1_20200101_000000.wav"), m_file);
}

void TestQFtpMisbehaviour::cleanup()
{
    // connectionRefused deletes the server itself and leaves a null pointer, which delete accepts.
    delete m_server;
    m_server = nullptr;
}

// Returns the id of the get, whose outcome the tests look at. The close is queued last, so a good
// session reports done after it, a failed one after the failing command.
int TestQFtpMisbehaviour::fetch(QFtp& ftp, const QString& name)
{
    ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    ftp.login();
    ftp.cd(QStringLiteral("Data"));
    const int g = ftp.get(name);
    ftp.close();
    return g;
}

void TestQFtpMisbehaviour::repliesTrickledByteByByte()
{
    m_server->trickle = true;
    // A reply with a hyphen behind its code goes on until a line with the same code and a space,
    // so "220 ready" ends this greeting and the two lines before it do not. Sent in single bytes,
    // a code or line end can also be split between two reads.
    m_server->greeting = "220-Recorder file service\r\n220-  firmware 2.1\r\n220 ready\r\n";
    m_server->files.insert(QStringLiteral("small.wav"), m_file.left(1000));
    QFtp ftp;
    FtpSignalLog log(&ftp);
    const int g = fetch(ftp, QStringLiteral("small.wav"));
    QVERIFY(waitDone(log, 20000));
    QCOMPARE(log.lines.last(), QStringLiteral("done ok"));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 ok").arg(g)));
    QCOMPARE(log.data, m_file.left(1000));
    // From host lookup (1) to unconnected (0), with one change to connected (3) for the three-line
    // greeting.
    QCOMPARE(log.states, (QList<int> {1, 2, 3, 4, 5, 0}));
}

void TestQFtpMisbehaviour::passiveReplyNamingAnotherHost_data()
{
    QTest::addColumn<QString>("named");
    QTest::newRow("another local host") << "127.0.0.9";
    QTest::newRow("a host outside") << "10.1.2.3";
}

// The data connection goes to the server we talk to, not where the
// passive reply points.
void TestQFtpMisbehaviour::passiveReplyNamingAnotherHost()
{
    QFETCH(QString, named);
    QTcpServer trap;
    QVERIFY(trap.listen(QHostAddress(QStringLiteral("127.0.0.9")), 0));
    m_server->pasvHost = named;
    m_server->pasvPort = trap.serverPort();
    QFtp ftp;
    FtpSignalLog log(&ftp);
    fetch(ftp, QStringLiteral("HYD1_20200101_000000.wav"));
    QVERIFY(waitDone(log));
    QVERIFY2(!log.lastDoneError, qPrintable(log.errors.join("; ")));
    QCOMPARE(log.data, m_file);
    QVERIFY(!trap.hasPendingConnections());
}

void TestQFtpMisbehaviour::droppedDataConnection_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("errorPart");
    // The enum goes through the table as an int, which needs no metatype declaration, and the test
    // casts it back.
    QTest::newRow("then 426") << int(FakeFtpServer::RetrDropThen426) << "Downloading file failed:\nFailure writing";
    // 100000 bytes arrive and the server then claims success; the known size of 300000 has to
    // outweigh its 226.
    QTest::newRow("then a false 226") << int(FakeFtpServer::RetrDropThen226) << "Transfer incomplete: 100000 of 300000";
    QTest::newRow("then silence") << int(FakeFtpServer::RetrDropSilently) << "did not answer";
}

void TestQFtpMisbehaviour::droppedDataConnection()
{
    QFETCH(int, mode);
    QFETCH(QString, errorPart);
    m_server->retrMode = FakeFtpServer::RetrMode(mode);
    m_server->dropAfter = 100000;
    QFtp ftp;
    // Ends the silent row, where no reply follows the drop, well within the 10 seconds of
    // waitDone().
    ftp.setInactivityTimeout(1000);
    FtpSignalLog log(&ftp);
    const int g = fetch(ftp, QStringLiteral("HYD1_20200101_000000.wav"));
    QVERIFY(waitDone(log));
    QVERIFY(log.lastDoneError);
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QVERIFY2(ftp.errorString().contains(errorPart), qPrintable(ftp.errorString()));
    // How many of the 100000 bytes reached the reader before the error is not fixed, so the checks
    // are an upper bound and a matching start of the file.
    QVERIFY(log.data.size() <= 100000);
    QVERIFY(m_file.startsWith(log.data));
}

void TestQFtpMisbehaviour::stallAfterTransferStarts()
{
    m_server->retrMode = FakeFtpServer::RetrStall;
    QFtp ftp;
    // Far below the 10 seconds of waitDone(), so the client's own limit ends the transfer. It
    // gives up the connection with the command and ends Unconnected.
    ftp.setInactivityTimeout(800);
    FtpSignalLog log(&ftp);
    const int g = fetch(ftp, QStringLiteral("HYD1_20200101_000000.wav"));
    QElapsedTimer t;
    t.start();
    QVERIFY(waitDone(log));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QVERIFY2(ftp.errorString().contains("did not answer"), qPrintable(ftp.errorString()));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestQFtpMisbehaviour::abortAnsweredAnyWay_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("426, then 226") << int(FakeFtpServer::AborTwoReplies);
    QTest::newRow("a single 226") << int(FakeFtpServer::AborOneReply);
    QTest::newRow("hang-up") << int(FakeFtpServer::AborHangUp);
    // A command sent right behind ABOR would get no answer here, so the client has to hold the
    // next one back until the replies are in.
    QTest::newRow("426, then 226, losing what followed ABOR") << int(FakeFtpServer::AborLosesWhatFollows);
}

// Servers answer a retrieval and its ABOR with two replies or one, or hang
// up. The next command runs as soon as the server has caught up, on the
// same connection while it lives; a fresh connection does not wait for it.
void TestQFtpMisbehaviour::abortAnsweredAnyWay()
{
    QFETCH(int, mode);
    m_server->aborMode = FakeFtpServer::AborMode(mode);
    m_server->retrMode = FakeFtpServer::RetrPaced;
    // 64 MB, sent at a pace, in place of the 300000 bytes of m_file: the retrieval is still
    // running when abort() comes.
    m_server->serveBytes = 64 * 1024 * 1024;
    m_server->files.insert(QStringLiteral("small.wav"), m_file.left(5000));
    QFtp ftp;
    // Longer than the 10-second wait below, so a client that got over the abort through its
    // timeout alone would fail the test.
    ftp.setInactivityTimeout(30000);
    FtpSignalLog log(&ftp);
    const int g = fetch(ftp, QStringLiteral("HYD1_20200101_000000.wav"));
    QVERIFY(QTest::qWaitFor([&] { return !log.progress.isEmpty(); }, 10000));
    // Set back before the next get is queued, so that small.wav is served in the normal way.
    m_server->retrMode = FakeFtpServer::RetrNormal;
    m_server->serveBytes = -1;
    ftp.abort();
    // Replies to the stopped retrieval and its ABOR are still due when abort() returns. The client
    // has to remember that, or the next command would take one of them for its own answer.
    QVERIFY(ftp.repliesOwed());
    log.data.clear();
    const bool hangUp = mode == FakeFtpServer::AborHangUp;
    // A hang-up takes the login and the directory with it, so the test builds a new session. In
    // the other modes the get goes out on the old connection, which is still in Data.
    if (hangUp) {
        ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        ftp.login();
        ftp.cd(QStringLiteral("Data"));
    }
    const int again = ftp.get(QStringLiteral("small.wav"));
    // Accepts either outcome, so that a failure shows at once with its error text and not as a
    // timeout.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return log.lines.contains(QStringLiteral("finished %1 ok").arg(again)) ||
                log.lines.contains(QStringLiteral("finished %1 error").arg(again));
        },
        10000));
    QVERIFY2(log.lines.contains(QStringLiteral("finished %1 ok").arg(again)), qPrintable(log.errors.join("; ")));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QCOMPARE(log.data, m_file.left(5000));
    QVERIFY(!ftp.repliesOwed());
    QCOMPARE(ftp.state(), QFtp::LoggedIn);
}

// A listing is stopped as a retrieval is, also on a server that loses
// what followed ABOR: the next command runs once the server has caught up.
void TestQFtpMisbehaviour::listingAbortedHalfway()
{
    m_server->aborMode = FakeFtpServer::AborLosesWhatFollows;
    m_server->listingLineMs = 20;
    // 100 lines at 20 ms take about two seconds, which leaves time to abort after the first
    // entries. The counter is padded to six digits: i = 7 gives HYD1_20200101_000007.wav.
    for (int i = 0; i < 100; ++i) {
        m_server->listing += QStringLiteral("-rw-r--r--    1 ftp      ftp          1000 Jan 01  2020 "
                                            "HYD1_20200101_%1.wav\r\n")
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .toUtf8();
    }
    m_server->files.insert(QStringLiteral("small.wav"), m_file.left(5000));
    QFtp ftp;
    ftp.setInactivityTimeout(30000);
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    ftp.login();
    ftp.cd(QStringLiteral("Data"));
    const int ls = ftp.list();
    QVERIFY(QTest::qWaitFor([&] { return !log.entries.isEmpty(); }, 10000));
    ftp.abort();
    const int again = ftp.get(QStringLiteral("small.wav"));
    // The space at the end closes the number, so id 5 does not match "finished 55 ok"; what
    // follows may be ok or error.
    const QString againLine = QStringLiteral("finished %1 ").arg(again);
    QVERIFY(QTest::qWaitFor([&] { return !log.lines.filter(againLine).isEmpty(); }, 10000));
    QVERIFY2(log.lines.contains(againLine + "ok"), qPrintable(log.errors.join("; ")));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(ls)));
    QVERIFY(log.entries.size() < 100);
    QCOMPARE(log.data, m_file.left(5000));
    QCOMPARE(ftp.state(), QFtp::LoggedIn);
}

void TestQFtpMisbehaviour::sizeDecidesCompletion_data()
{
    // announce says whether SIZE gives a size, listed is the size handed to get() with -1 for
    // none, served is what the server sends, and an empty error means success.
    QTest::addColumn<bool>("announce");
    QTest::addColumn<qint64>("listed");
    QTest::addColumn<qint64>("served");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("ascii");
    const qint64 size = 300000;
    // 2^40 bytes cannot be waited out, so the client has to stop by itself. The cast comes before
    // the shift because the result does not fit a 32-bit int.
    const qint64 endless = qint64(1) << 40;
    const QString longer = QStringLiteral("Transfer longer than announced: %1 bytes, 300000 expected");
    QTest::newRow("SIZE, exact") << true << qint64(-1) << size << "" << false;
    QTest::newRow("SIZE, shorter") << true << qint64(-1) << size / 2
                                   << "Transfer incomplete: 150000 of 300000 bytes received" << false;
    QTest::newRow("SIZE, longer") << true << qint64(-1) << size + 5000 << longer << false;
    QTest::newRow("SIZE, without end") << true << qint64(-1) << endless << longer << false;
    // The listed 1234 contradicts the 300000 bytes served, and the transfer still has to pass.
    QTest::newRow("SIZE wins over the listing") << true << qint64(1234) << size << "" << false;
    QTest::newRow("listed, exact") << false << size << size << "" << false;
    QTest::newRow("listed, shorter") << false << size << size / 2
                                     << "Transfer incomplete: 150000 of 300000 bytes received" << false;
    QTest::newRow("listed, longer") << false << size << size + 5000 << longer << false;
    QTest::newRow("listed, without end") << false << size << endless << longer << false;
    // 150000 of 300000 bytes count as complete, because the client has no size to hold against the
    // 226.
    QTest::newRow("nothing known, the 226 decides") << false << qint64(-1) << size / 2 << "" << false;
    // Text changes its line ends on the way: SIZE counts the stored bytes,
    // not those an ASCII transfer delivers.
    QTest::newRow("ASCII, more than SIZE") << true << qint64(-1) << size + 5000 << "" << true;
    QTest::newRow("ASCII, less than SIZE") << true << qint64(-1) << size / 2 << "" << true;
}

// A transfer is whole when it delivers the size SIZE announced or, without
// SIZE, the size the listing gave; more than that is stopped at once.
void TestQFtpMisbehaviour::sizeDecidesCompletion()
{
    QFETCH(bool, announce);
    QFETCH(qint64, listed);
    QFETCH(qint64, served);
    QFETCH(QString, error);
    QFETCH(bool, ascii);
    m_server->announceSize = announce;
    m_server->serveBytes = served;
    // True for the two rows of 2^40 bytes. The 305000 bytes of the other long rows stay below
    // 600000 and are sent in the normal mode.
    if (served > m_file.size() * 2)
        m_server->retrMode = FakeFtpServer::RetrPaced;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    ftp.login();
    ftp.cd(QStringLiteral("Data"));
    const int g =
        ftp.get(QStringLiteral("HYD1_20200101_000000.wav"), nullptr, ascii ? QFtp::Ascii : QFtp::Binary, listed);
    QVERIFY(waitDone(log, 20000));
    QVERIFY(!log.progress.isEmpty());
    // The total is 300000 when SIZE or the listing gave a size and 0 when neither did. In the row
    // that lists 1234 SIZE takes its place, so 300000 holds there too.
    QCOMPARE(log.progress.last().second, announce || listed >= 0 ? m_file.size() : 0);
    if (error.isEmpty()) {
        QVERIFY2(log.lines.contains(QStringLiteral("finished %1 ok").arg(g)), qPrintable(log.errors.join("; ")));
        QByteArray expected;
        // Repeats the file until it covers served, then cuts it: 305000 takes two copies and keeps
        // the first 305000 bytes. The rows of 2^40 bytes expect an error, so they do not get here.
        while (expected.size() < served)
            expected += m_server->files.first();
        QCOMPARE(log.data, expected.left(int(served)));
        return;
    }
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    const QString text = ftp.errorString();
    // %1 stands for the count received by then, which depends on timing.
    const QString before = error.section("%1", 0, 0), after = error.section("%1", 1);
    const QString middle = text.mid(before.size(), text.size() - before.size() - after.size());
    bool number = false;
    const qint64 count = middle.toLongLong(&number);
    QVERIFY2(text.startsWith(before) && text.endsWith(after), qPrintable(text));
    QVERIFY2(error.contains("%1") ? number && count > m_file.size() : middle.isEmpty(), qPrintable(text));
    // The surplus must not reach the reader: at most the announced 300000 bytes, and those are the
    // start of the file.
    QVERIFY(log.data.size() <= m_file.size());
    QVERIFY(m_file.startsWith(log.data));
}

void TestQFtpMisbehaviour::serverThatNeverGreets()
{
    // The TCP connection comes about but no 220 follows, so the connect command itself runs into
    // the 800 ms limit. The login behind it is dropped, which leaves one finished line.
    m_server->silent = true;
    QFtp ftp;
    ftp.setInactivityTimeout(800);
    FtpSignalLog log(&ftp);
    const int c = ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    ftp.login();
    QVERIFY(waitDone(log));
    QCOMPARE(log.only({"finished"}), QStringList {QStringLiteral("finished %1 error").arg(c)});
    QCOMPARE(ftp.errorString(), QStringLiteral("Connection timed out to host 127.0.0.1"));
}

// A peer that sends without end on the control connection is cut off
// after one overlong line instead of filling memory.
void TestQFtpMisbehaviour::endlessControlData()
{
    m_server->floodControl = true;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
    ftp.login();
    QVERIFY(waitDone(log));
    QVERIFY(log.lastDoneError);
    QVERIFY2(ftp.errorString().startsWith("Invalid reply from server"), qPrintable(ftp.errorString()));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
    // The client is done by now, but the server learns of the closed connection from the event
    // loop, so this has to be polled.
    QTRY_VERIFY(m_server->controlClosedByPeer);
    QVERIFY2(m_server->floodSent < 16 * 1024 * 1024, qPrintable(QString::number(m_server->floodSent)));
}

void TestQFtpMisbehaviour::lineBreakInFileNameRefused()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    // Put into RETR as it stands, this name would end that command at the CR LF and start a second
    // one, DELE, on the recording. The get has to fail before either is sent.
    const int g = fetch(ftp, QStringLiteral("x.wav\r\nDELE HYD1_20200101_000000.wav"));
    QVERIFY(waitDone(log));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QCOMPARE(ftp.errorString(), QStringLiteral("Invalid character in command argument"));
    // Gives a command that was sent after all time to reach the server before its list is
    // searched.
    QTest::qWait(100);
    for (const QString& c : m_server->commands) {
        QVERIFY(!c.startsWith("DELE"));
        QVERIFY(!c.startsWith("RETR"));
    }
}

void TestQFtpMisbehaviour::unusablePassiveReply()
{
    // The six numbers are four address bytes and the port as high * 256 + low. 300 is no byte, and
    // 300 * 256 + 1 = 76801 lies above the highest port, 65535.
    m_server->pasvReply = "227 Entering Passive Mode (127,0,0,1,300,1).\r\n";
    QFtp ftp;
    FtpSignalLog log(&ftp);
    fetch(ftp, QStringLiteral("HYD1_20200101_000000.wav"));
    QVERIFY(waitDone(log));
    QVERIFY2(ftp.errorString().startsWith("Passive mode failed"), qPrintable(ftp.errorString()));
}

void TestQFtpMisbehaviour::connectionRefused()
{
    // Read while the server lives. Once it is deleted nothing of the test listens on that port,
    // and the system refuses the connection.
    const quint16 port = m_server->port();
    delete m_server;
    m_server = nullptr;
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), port);
    ftp.login();
    QVERIFY(waitDone(log));
    QCOMPARE(ftp.error(), QFtp::ConnectionRefused);
    QCOMPARE(ftp.errorString(), QStringLiteral("Connection refused to host 127.0.0.1"));
    // Host lookup, connecting, then straight back to unconnected: a refused client must not report
    // connected (3).
    QCOMPARE(log.states, (QList<int> {1, 2, 0}));
}

void TestQFtpMisbehaviour::commandsWithoutConnection()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    const int g = ftp.get(QStringLiteral("a.wav"));
    QVERIFY(waitDone(log));
    QCOMPARE(log.only({"started", "finished"}),
        (QStringList {QStringLiteral("started %1").arg(g), QStringLiteral("finished %1 error").arg(g)}));
    QCOMPARE(ftp.error(), QFtp::NotConnected);
    // Closing an unconnected client is no failure.
    const int c = ftp.close();
    // waitDone() would return at once, as the done of the failed get is already logged, so the
    // test polls for the line of the close itself.
    QTRY_VERIFY(log.lines.contains(QStringLiteral("finished %1 ok").arg(c)));
}

QTEST_GUILESS_MAIN(TestQFtpMisbehaviour)
#include "tst_qftpmisbehaviour.moc"
