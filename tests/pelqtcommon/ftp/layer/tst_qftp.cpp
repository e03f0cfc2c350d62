// SPDX-License-Identifier: MIT
// The FTP client against a real vsftpd on a simulated recorder's port 21.

#include "ftpsignallog.h"
#include "qftp.h"
#include "recordingtree.h"
#include "vsftpdserver.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs the FTP client through whole sessions against four vsftpd instances and compares what it
// signals and delivers with the files on disk. initTestCase builds the recording tree and starts
// the servers once, and the tests share both. Commands are queued on a QFtp first and run when a
// wait turns the event loop, while an FtpSignalLog attached to that client collects signals,
// entries, progress and data for the checks. connectIn brings a client to a logged-in state for
// tests about the transfer itself; fetch and fetchSignals pair a standard session with the signals
// expected of it.
class TestQFtp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void commandSignalsInOrder();
    void listingOfRealServer();
    void binaryTransfer_data();
    void binaryTransfer();
    void slowConsumerKeepsMemoryBounded();
    void abortMidTransfer();
    void refusedLogin();
    void serverSaysNo_data();
    void serverSaysNo();
    void stalledServer();
    void sessionDiesMidTransfer();
    void sessionHandedOn_data();
    void sessionHandedOn();

private:
    // connect, login, cd Data, get name, close: their ids.
    static QList<int> fetch(QFtp& ftp, const VsftpdServer& server, const QString& name);
    // The signals of those, as any session of its own gives them.
    static QStringList fetchSignals(const QList<int>& ids);
    // A client connected and logged in to server, in "Data"; the log
    // starts afresh.
    void connectIn(QFtp& ftp, FtpSignalLog& log, const VsftpdServer& server);
    // Turns the event loop until log holds count done signals, or returns false after msecs.
    // doneCount goes on over several batches of commands, so the running total has to be asked
    // for: abortMidTransfer waits for 1 after its abort and for 2 after the next fetch.
    static bool waitDone(FtpSignalLog& log, int count = 1, int msecs = 20000)
    {
        return QTest::qWaitFor([&] { return log.doneCount >= count; }, msecs);
    }

    // Declared before the servers because members are destroyed in reverse order: the servers go
    // first, the directory they serve is removed last.
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingTree> m_tree;
    VsftpdServer m_server; // anonymous, full speed
    VsftpdServer m_refusing; // no anonymous login
    VsftpdServer m_slow; // anonymous, 200 kB/s
    VsftpdServer m_logged; // anonymous, every session and command logged
    QString m_small, m_big, m_binary;
};

// Qt Test runs this once, before the data functions too, which is why those can use m_small, m_big
// and m_binary. A failed check here keeps the tests from running.
void TestQFtp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree.reset(new RecordingTree(m_dir.path()));
    const QDateTime t(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    m_small = m_tree->addRecording(QStringLiteral("HYD1234"), t, 4096);
    m_tree->addRecording(QStringLiteral("HYD1234"), t.addSecs(600), 8192);
    m_tree->addRecording(QStringLiteral("HYD1234"), t.addSecs(600), 0, QStringLiteral(".txt"));
    // At the 200 * 1024 bytes per second of m_slow these 3 MB take about 15 seconds, so a test
    // there can abort, freeze or kill the session well before the file ends.
    m_big = m_tree->addRecording(QStringLiteral("HYD1234"), t.addSecs(1200), 3 * 1024 * 1024 + 17);
    QByteArray every;
    // A round adds the 256 byte values, zero included, and six bytes of mixed line ends: 64 * 262
    // = 16768 bytes in all. Lone CR and LF beside CR LF would come out changed if a binary
    // transfer treated them as text.
    for (int rep = 0; rep < 64; ++rep) {
        for (int b = 0; b < 256; ++b)
            every += char(b);
        every += "\r\n\n\r\r\n";
    }
    m_binary = m_tree->addFile(QStringLiteral("every byte.bin"), every);
    QDir(m_tree->dataDir()).mkdir(QStringLiteral("older"));
    RecordingTree::openUp(m_tree->root());
    // Old enough for the listing to show a year.
    QFile f(m_tree->dataDir() + "/" + m_small);
    // setFileTime() needs an open file. At 10:00 UTC the local date is 4 July from UTC-10 to
    // UTC+13, so the date check in listingOfRealServer does not hang on the time zone there.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2019, 7, 4), QTime(10, 0), Qt::UTC), QFileDevice::FileModificationTime));
    f.close();

    QVERIFY2(m_server.start(m_dir.path(), VsftpdServer::recorderAddress(1)), qPrintable(m_server.errorString()));
    VsftpdServer::Options refuse;
    refuse.anonymous = false;
    QVERIFY2(m_refusing.start(m_dir.path(), VsftpdServer::recorderAddress(2), 21, refuse),
        qPrintable(m_refusing.errorString()));
    VsftpdServer::Options slow;
    slow.maxRate = 200 * 1024;
    QVERIFY2(m_slow.start(m_dir.path(), VsftpdServer::recorderAddress(3), 21, slow), qPrintable(m_slow.errorString()));
    VsftpdServer::Options logged;
    logged.logCommands = true;
    QVERIFY2(
        m_logged.start(m_dir.path(), VsftpdServer::recorderAddress(4), 21, logged), qPrintable(m_logged.errorString()));
}

QList<int> TestQFtp::fetch(QFtp& ftp, const VsftpdServer& server, const QString& name)
{
    // The elements of a braced list are evaluated from left to right, so the commands are queued
    // in this order; as plain function arguments they would have no fixed one.
    return {ftp.connectToHost(server.address(), server.port()), ftp.login(), ftp.cd(QStringLiteral("Data")),
        ftp.get(name), ftp.close()};
}

// k indexes the ids from fetch(): 0 connect, 1 login, 2 cd, 3 get, 4 close. The states are 1 host
// lookup, 2 connecting, 3 connected, 4 logged in, 5 closing, 0 unconnected. With ids 1 to 5 the
// list runs from "started 1", "state 1" to "finished 5 ok", "done ok". A single "progress" is
// expected whether the file is small or 3 MB.
QStringList TestQFtp::fetchSignals(const QList<int>& ids)
{
    auto started = [&](int k) { return QStringLiteral("started %1").arg(ids[k]); };
    auto finished = [&](int k) { return QStringLiteral("finished %1 ok").arg(ids[k]); };
    return {started(0), "state 1", "state 2", "state 3", finished(0), started(1), "state 4", finished(1), started(2),
        finished(2), started(3), "progress", finished(3), started(4), "state 5", "state 0", finished(4), "done ok"};
}

// A failed check marks the test as failed but returns from this helper alone; the caller goes on
// with its next line.
void TestQFtp::connectIn(QFtp& ftp, FtpSignalLog& log, const VsftpdServer& server)
{
    ftp.connectToHost(server.address(), server.port());
    ftp.login();
    const int cd = ftp.cd(QStringLiteral("Data"));
    // Set up after the commands are queued, yet it misses no signal, because they start from the
    // event loop. If connect or login fails, cd does not run, its id does not turn up and the wait
    // ends after 10 seconds.
    QSignalSpy finished(&ftp, &QFtp::commandFinished);
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() && finished.last().at(0).toInt() == cd; }, 10000));
    QCOMPARE(finished.last().at(1).toBool(), false);
    QCOMPARE(ftp.state(), QFtp::LoggedIn);
    // done comes after the last finished. Clearing the log before it arrives would leave a stale
    // done to satisfy the caller's first waitDone().
    QVERIFY(waitDone(log));
    log.clear();
}

void TestQFtp::commandSignalsInOrder()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    const int c = ftp.connectToHost(m_server.address(), m_server.port());
    const int l = ftp.login();
    const int d = ftp.cd(QStringLiteral("Data"));
    const int ls = ftp.list();
    const int g = ftp.get(m_small);
    const int cl = ftp.close();
    QVERIFY(ftp.hasPendingCommands());
    QCOMPARE(ftp.currentId(), 0); // nothing runs before the event loop does
    // Ids are positive and grow by one per command. refusedLogin leans on this when it takes l - 1
    // for the id of its connect.
    QVERIFY(c > 0 && l == c + 1 && d == l + 1 && ls == d + 1 && g == ls + 1 && cl == g + 1);
    QVERIFY(waitDone(log));

    // The single "entry" covers the whole listing of Data, which holds several files and a
    // directory.
    const QStringList expected {QStringLiteral("started %1").arg(c), "state 1", "state 2", "state 3",
        QStringLiteral("finished %1 ok").arg(c), QStringLiteral("started %1").arg(l), "state 4",
        QStringLiteral("finished %1 ok").arg(l), QStringLiteral("started %1").arg(d),
        QStringLiteral("finished %1 ok").arg(d), QStringLiteral("started %1").arg(ls), "entry",
        QStringLiteral("finished %1 ok").arg(ls), QStringLiteral("started %1").arg(g), "progress",
        QStringLiteral("finished %1 ok").arg(g), QStringLiteral("started %1").arg(cl), "state 5", "state 0",
        QStringLiteral("finished %1 ok").arg(cl), "done ok"};
    QCOMPARE(log.lines, expected);
    QCOMPARE(log.currentAtStart,
        (QList<QPair<int, int>> {{c, QFtp::ConnectToHost}, {l, QFtp::Login}, {d, QFtp::Cd}, {ls, QFtp::List},
            {g, QFtp::Get}, {cl, QFtp::Close}}));
    QCOMPARE(log.data, m_tree->contents(m_small));
    const qint64 size = m_tree->contents(m_small).size();
    QCOMPARE(log.progress.last(), qMakePair(size, size));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
    QCOMPARE(ftp.error(), QFtp::NoError);
    QVERIFY(!ftp.hasPendingCommands());
    QCOMPARE(ftp.currentCommand(), QFtp::None);
}

void TestQFtp::listingOfRealServer()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(m_server.address());
    ftp.login();
    ftp.list(QStringLiteral("Data"));
    ftp.close();
    QVERIFY(waitDone(log));
    QVERIFY(!log.lastDoneError);

    const QStringList onDisk = QDir(m_tree->dataDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QStringList listed;
    for (const QUrlInfo& i : log.entries) {
        listed << i.name();
        const QFileInfo fi(m_tree->dataDir() + "/" + i.name());
        QCOMPARE(i.isDir(), fi.isDir());
        QCOMPARE(i.isFile(), fi.isFile());
        // The size of a directory depends on the file system, so sizes are compared for files
        // alone.
        if (fi.isFile())
            QCOMPARE(i.size(), fi.size());
        QVERIFY(i.isReadable());
    }
    // The loop above checks what was listed; comparing the sorted names also finds missing,
    // surplus and doubled entries. The order the server lists them in does not matter.
    listed.sort();
    QStringList sortedDisk = onDisk;
    sortedDisk.sort();
    QCOMPARE(listed, sortedDisk);
    for (const QUrlInfo& i : log.entries) {
        if (i.name() == m_small)
            QCOMPARE(i.lastModified().date(), QDate(2019, 7, 4));
    }
}

void TestQFtp::binaryTransfer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("toDevice");
    QTest::newRow("every byte value, into the client") << m_binary << false;
    QTest::newRow("every byte value, into a device") << m_binary << true;
    QTest::newRow("3 MB recording, into the client") << m_big << false;
    QTest::newRow("3 MB recording, into a device") << m_big << true;
}

void TestQFtp::binaryTransfer()
{
    QFETCH(QString, name);
    QFETCH(bool, toDevice);
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectIn(ftp, log, m_server);
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    QSignalSpy ready(&ftp, &QFtp::readyRead);
    const int g = ftp.get(name, toDevice ? &device : nullptr, QFtp::Binary);
    ftp.close();
    QVERIFY(waitDone(log));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 ok").arg(g)));
    const QByteArray expected = m_tree->contents(name);
    QCOMPARE(toDevice ? device.data() : log.data, expected);
    QCOMPARE(ready.isEmpty(), toDevice); // a device takes the bytes, no announcements
    QCOMPARE(log.progress.last(), qMakePair(qint64(expected.size()), qint64(expected.size())));
    // The byte count has to rise with each report, so a repeated or falling value fails.
    for (int i = 1; i < log.progress.size(); ++i)
        QVERIFY(log.progress[i].first > log.progress[i - 1].first);
}

// A consumer that does not read: the client stops taking data from the
// server at its limit instead of holding the file, and all arrives once read.
void TestQFtp::slowConsumerKeepsMemoryBounded()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    // The log now leaves the bytes in the client, so bytesAvailable() shows how much it holds.
    log.readData = false;
    connectIn(ftp, log, m_server);
    ftp.get(m_big);
    // Half the limit shows that data is flowing. The 500 ms after it give a full-speed server time
    // to push the buffer past the limit if the client kept on taking data; the check allows 512 KB
    // above it.
    QVERIFY(QTest::qWaitFor([&] { return ftp.bytesAvailable() >= QFtp::MaxBufferedBytes / 2; }, 10000));
    QTest::qWait(500);
    QVERIFY(ftp.bytesAvailable() <= QFtp::MaxBufferedBytes + 512 * 1024);
    QByteArray all;
    // Reading has to happen inside the wait: the client takes more from the server only as its
    // buffer empties, so done would otherwise not come for a file larger than the limit.
    QVERIFY(QTest::qWaitFor(
        [&] {
            all += ftp.readAll();
            return log.doneCount > 0;
        },
        20000));
    all += ftp.readAll();
    QVERIFY(!log.lastDoneError);
    QCOMPARE(all.size(), m_tree->contents(m_big).size());
    QVERIFY(all == m_tree->contents(m_big));
}

void TestQFtp::abortMidTransfer()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectIn(ftp, log, m_slow);
    const int g = ftp.get(m_big);
    const int afterwards = ftp.close();
    // A progress report proves that the retrieval is under way; an abort before that would test a
    // command still waiting to start or to open its data connection.
    QVERIFY(QTest::qWaitFor([&] { return !log.progress.isEmpty(); }, 10000));
    const int linesBefore = log.lines.size();
    ftp.abort();
    // Reported from the event loop, not from inside abort().
    QCOMPARE(log.lines.size(), linesBefore);
    // abort() empties the queue itself, so the close behind the retrieval is dropped and the
    // session stays open for the second fetch.
    QVERIFY(!ftp.hasPendingCommands());
    QVERIFY(waitDone(log));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QVERIFY(!log.lines.contains(QStringLiteral("started %1").arg(afterwards)));
    QCOMPARE(log.lines.last(), QStringLiteral("done error"));
    QVERIFY(log.data.size() < m_tree->contents(m_big).size());

    // The control connection survives: the same client fetches another file.
    QCOMPARE(ftp.state(), QFtp::LoggedIn);
    // Drops the bytes of the aborted file but keeps the rest of the log, since the next wait
    // counts on to the second done.
    log.data.clear();
    const int again = ftp.get(m_small);
    QVERIFY(waitDone(log, 2));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 ok").arg(again)));
    QCOMPARE(log.data, m_tree->contents(m_small));
}

// The failed login drops the commands queued behind it, the close included. That is why the client
// ends in Connected, its control connection still open, and not in Unconnected.
void TestQFtp::refusedLogin()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(m_refusing.address());
    const int l = ftp.login();
    const int d = ftp.cd(QStringLiteral("Data"));
    ftp.get(m_small);
    ftp.close();
    QVERIFY(waitDone(log));
    QCOMPARE(log.only({"started", "finished", "done"}),
        (QStringList {QStringLiteral("started %1").arg(l - 1), QStringLiteral("finished %1 ok").arg(l - 1),
            QStringLiteral("started %1").arg(l), QStringLiteral("finished %1 error").arg(l), "done error"}));
    QVERIFY(!log.lines.contains(QStringLiteral("started %1").arg(d)));
    QVERIFY2(ftp.errorString().startsWith("Login failed"), qPrintable(ftp.errorString()));
    QCOMPARE(ftp.error(), QFtp::UnknownError);
    QVERIFY(!ftp.hasPendingCommands());
    QCOMPARE(ftp.state(), QFtp::Connected);
}

void TestQFtp::serverSaysNo_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("missing directory") << "Nowhere" << m_small << "Changing directory failed";
    QTest::newRow("missing file") << "Data"
                                  << "HYD1234_20990101_000000.wav"
                                  << "Downloading file failed";
}

// The failing command reports the server's text; what was queued behind it
// never runs.
void TestQFtp::serverSaysNo()
{
    QFETCH(QString, dir);
    QFETCH(QString, file);
    QFETCH(QString, errorStart);
    QFtp ftp;
    FtpSignalLog log(&ftp);
    ftp.connectToHost(m_server.address());
    ftp.login();
    ftp.cd(dir);
    const int g = ftp.get(file);
    const int cl = ftp.close();
    QVERIFY(waitDone(log));
    QVERIFY(log.lastDoneError);
    QCOMPARE(log.doneCount, 1);
    QCOMPARE(log.errors.size(), 1);
    QVERIFY2(log.errors.first().startsWith(errorStart), qPrintable(log.errors.first()));
    QVERIFY(log.errors.first().contains("550") || log.errors.first().contains("Failed"));
    QVERIFY(!log.lines.contains(QStringLiteral("started %1").arg(cl)));
    // With "Nowhere" it is cd that fails, so the get must not start. With "Data" cd succeeds and
    // get itself is the failing command.
    if (dir != QLatin1String("Data"))
        QVERIFY(!log.lines.contains(QStringLiteral("started %1").arg(g)));
    QVERIFY(log.data.isEmpty());
}

// The server's session freezes mid-transfer: the command fails after the
// inactivity limit instead of hanging.
void TestQFtp::stalledServer()
{
    QFtp ftp;
    ftp.setInactivityTimeout(1500);
    FtpSignalLog log(&ftp);
    connectIn(ftp, log, m_slow);
    const int g = ftp.get(m_big);
    QVERIFY(QTest::qWaitFor([&] { return !log.progress.isEmpty(); }, 10000));
    const QList<qint64> sessions = m_slow.sessionPids();
    QVERIFY(!sessions.isEmpty());
    // SIGSTOP leaves the sockets open: the client sees neither data nor a hang-up, and its own
    // timer has to end the command.
    for (qint64 p : sessions)
        ::kill(pid_t(p), SIGSTOP);
    QElapsedTimer t;
    t.start();
    QVERIFY(waitDone(log, 1, 10000));
    // SIGKILL also ends a stopped process, whereas SIGTERM would stay pending until the process is
    // continued.
    for (qint64 p : sessions)
        ::kill(pid_t(p), SIGKILL);
    // Below the 1500 ms limit, because the last data may have come, and the limit begun to count,
    // shortly before the freeze.
    QVERIFY(t.elapsed() >= 1000);
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QVERIFY2(ftp.errorString().contains("did not answer"), qPrintable(ftp.errorString()));
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestQFtp::sessionDiesMidTransfer()
{
    QFtp ftp;
    FtpSignalLog log(&ftp);
    connectIn(ftp, log, m_slow);
    const int g = ftp.get(m_big);
    ftp.close();
    QVERIFY(QTest::qWaitFor([&] { return !log.progress.isEmpty(); }, 10000));
    // The kernel closes the connections of a killed process, so the client sees a hang-up here,
    // not silence. Unlike an abort this leaves no session to go on with, hence Unconnected.
    for (qint64 p : m_slow.sessionPids())
        ::kill(pid_t(p), SIGKILL);
    QVERIFY(waitDone(log));
    QVERIFY(log.lines.contains(QStringLiteral("finished %1 error").arg(g)));
    QVERIFY(log.lastDoneError);
    QVERIFY(!ftp.errorString().isEmpty());
    QCOMPARE(ftp.state(), QFtp::Unconnected);
}

void TestQFtp::sessionHandedOn_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("taken before its close starts") << "before close";
    QTest::newRow("taken while its close waits") << "closing";
    QTest::newRow("not taken: it quits after its wait") << "never";
}

// A client hands its logged-in session on to the next client of the same
// server instead of quitting it: one connection and one login serve both
// files, and each client reports every command and state as a session of
// its own does.
void TestQFtp::sessionHandedOn()
{
    QFETCH(QString, when);
    // The server's log grows from row to row, so the counts are taken beforehand and the checks
    // use the difference.
    const int connects = m_logged.logged("CONNECT:"), logins = m_logged.logged("OK LOGIN:");
    const int quits = m_logged.logged("\"QUIT\""), types = m_logged.logged("\"TYPE I\"");
    const int cwds = m_logged.logged("\"CWD Data\"");
    QFtp a, b;
    FtpSignalLog logA(&a), logB(&b);
    // How long the close of a waits for a taker: 100 ms are soon over in the row without one, 20
    // seconds leave ample time to take the session while a is in Closing.
    a.setHandOverOnClose(when == "never" ? 100 : 20000);
    const QList<int> idsA = fetch(a, m_logged, m_small);
    bool taken = false;
    // idsA[3] is the get, so the session changes hands between the end of the transfer and the
    // start of the close. idsA is filled by then, because the commands run later from the event
    // loop.
    connect(&a, &QFtp::commandFinished, this, [&](int id) {
        if (id == idsA[3] && when == "before close")
            taken = b.takeSessionFrom(&a);
    });
    if (when == "closing") {
        QTRY_COMPARE_WITH_TIMEOUT(a.state(), QFtp::Closing, 10000);
        taken = b.takeSessionFrom(&a);
    } else {
        QVERIFY(QTest::qWaitFor([&] { return logA.lines.contains(QStringLiteral("finished %1 ok").arg(idsA[3])); }));
    }
    QCOMPARE(taken, when != "never");
    // Queued after the session was taken, so connect, login and cd of b can be met by what that
    // session has already done.
    const QList<int> idsB = fetch(b, m_logged, m_big);
    QVERIFY(waitDone(logA));
    QVERIFY(waitDone(logB));
    QCOMPARE(logA.lines, fetchSignals(idsA));
    QCOMPARE(logB.lines, fetchSignals(idsB));
    QCOMPARE(logA.data, m_tree->contents(m_small));
    QCOMPARE(logB.data, m_tree->contents(m_big));
    QCOMPARE(a.state(), QFtp::Unconnected);
    QCOMPARE(b.state(), QFtp::Unconnected);
    // On the server: one session for both, or one each.
    const int sessions = when == "never" ? 2 : 1;
    QCOMPARE(m_logged.logged("CONNECT:") - connects, sessions);
    QCOMPARE(m_logged.logged("OK LOGIN:") - logins, sessions);
    QCOMPARE(m_logged.logged("\"QUIT\"") - quits, sessions);
    QCOMPARE(m_logged.logged("\"TYPE I\"") - types, sessions);
    QCOMPARE(m_logged.logged("\"CWD Data\"") - cwds, sessions);
    // Nothing is left to take.
    QFtp c;
    QVERIFY(!c.takeSessionFrom(&a));
    QVERIFY(!c.takeSessionFrom(&b));
}

QTEST_GUILESS_MAIN(TestQFtp)
#include "tst_qftp.moc"
