// SPDX-License-Identifier: MIT
// The command-line client's files and fetch commands against simulated
// recorders.

#include "processrun.h"
#include "faultyftpserver.h"
#include "recordingtree.h"
#include "smalltmpfs.h"
#include "utctime.h"
#include "vantorctljson.h"
#include "vsftpdserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// An object as the lines VantorctlJson::pythonReads gives back.
QString jsonLine(const QJsonObject& o)
{
    // QJsonObject keeps its keys sorted, so the printed order does not depend on how the
    // initialiser list is written. The expected lines in the data functions rely on this, and so
    // do the searches for neighbouring fields such as name followed by outcome.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A run's JSON lines as Python read them, with what differs from run to
// run made plain: a reason cut after its first part (the server's own
// words follow), the seconds a run took.
QStringList steadyLines(const QString& out)
{
    // pythonReads() gives one string per JSON line; the two replacements below edit these strings
    // in place.
    QStringList lines = VantorctlJson::pythonReads(out);
    // The lazy match stops at the first colon and space inside the reason and drops the rest:
    // "Changing directory failed: 550 xyz" becomes "Changing directory failed: ". The alternative
    // for a backslash and any character keeps an escaped quote from ending the string early. A
    // reason without a colon and space does not match and stays whole, as the one for a kept file
    // does.
    lines.replaceInStrings(
        QRegularExpression(QStringLiteral(R"(("reason":"(?:[^"\\]|\\.)*?: )(?:[^"\\]|\\.)*")")), "\\1\"");
    // The expected summaries carry 0 here. The character class takes e and the minus sign too, so
    // a very short time printed with an exponent is replaced as a whole.
    lines.replaceInStrings(QRegularExpression(QStringLiteral("\"seconds\":[0-9.e-]+")), "\"seconds\":0");
    return lines;
}
} // namespace

// QtTest runs the slots in the order they are declared, and calls a NAME_data() slot before NAME()
// to supply its rows. The four member servers start once and are shared, so a test must not change
// the trees behind them; a test that needs special files or server behaviour builds its own tree
// and server. What a fetch stores goes to m_out, which is new for each row.
class TestVantorctlFtp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void filesOfSeveralRecorders();
    void fetchByRange();
    void namesReachTheTerminalEscaped();
    void fetchByNameWithFailures();
    void highestStatusCounts_data();
    void highestStatusCounts();
    void signalsStopCleanly_data();
    void signalsStopCleanly();
    void oneSessionAtATime_data();
    void oneSessionAtATime();
    void cutTransferContinued();
    void lostFinalReply_data();
    void lostFinalReply();
    void epsvOnly();
    void namesKeptAsTheServersBytes();
    void fetchRunAgain();
    void fullDisk();
    void overwriteReplacesOnlyOwnRegularFiles_data();
    void overwriteReplacesOnlyOwnRegularFiles();
    void badCommandLines_data();
    void badCommandLines();
    void filesForScripts_data();
    void filesForScripts();
    void fetchForScripts_data();
    void fetchForScripts();
    void stoppedFetchForScripts();

private:
    // Waits for the client to end or for msecs to pass, so it does not suit a test that must act
    // on the client while it runs; those use QProcess themselves.
    ProcessRun run(const QStringList& args, int msecs = 60000);
    QByteArray local(const QString& name) const;

    // Holds the trees the member servers serve. Members are destroyed in reverse order, so the
    // servers declared below go first, then the trees, and this folder is removed last.
    QTemporaryDir m_dir;
    // Replaced by init() before each test row. A data function runs before that, so it must not
    // put this path into its rows; they carry @OUT instead.
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<RecordingTree> m_a, m_b, m_empty;
    // m_serverA and m_slow serve the same tree m_a, the latter with a rate limit. m_noData serves
    // m_empty, which has no Data folder, so listing it fails though the server answers.
    VsftpdServer m_serverA, m_serverB, m_noData, m_slow;
    // In order of their start, 10:00 to 13:00, so index i stands for hour 10 + i in the expected
    // output.
    QStringList m_dayA; // recordings of A on 2020-01-01
    QString m_bOnDay, m_bigA;
    QStringList m_hostileB; // names of B on 2020-03-01 that would reach the terminal
    // Starts at 5 because initTestCase() takes 1 to 4. Each use increments it, so two servers
    // started by tests, or by two rows of one test, do not share an address.
    int m_nextAddress = 5; // recorder addresses of the tests' own servers
};

void TestVantorctlFtp::initTestCase()
{
    // A failure in this function makes QtTest skip the tests, so they may rely on the servers
    // being up.
    QVERIFY(m_dir.isValid());
    // The trees are built in subfolders of one temporary folder, which lets a single openUp() call
    // below cover the three of them.
    for (const char* d : {"a", "b", "empty"})
        QDir(m_dir.path()).mkdir(d);
    m_a.reset(new RecordingTree(m_dir.path() + "/a"));
    m_b.reset(new RecordingTree(m_dir.path() + "/b"));
    // The false leaves out the Data folder; the tests expect "Changing directory failed" from the
    // server on this tree.
    m_empty.reset(new RecordingTree(m_dir.path() + "/empty", false));
    // The last argument differs from one recording to the next, 300000 to 300003, so the four
    // files are not interchangeable when contents are compared.
    for (int i = 0; i < 4; ++i)
        m_dayA << m_a->addRecording("HYD1001", utc(2020, 1, 1, 10 + i), 300 * 1000 + i);
    // Lies a day after the range the tests ask for; a listing or fetch of 2020-01-01 that took it
    // in would fail on its counts.
    m_a->addRecording("HYD1001", utc(2020, 1, 2, 10));
    // Large enough to be caught halfway on m_slow by the signal tests, and too large for the small
    // disk in fullDisk().
    m_bigA = m_a->addRecording("HYD1001", utc(2020, 2, 1), 3 * 1000 * 1000);
    // Starts before the recordings of A on the same day, which lets filesOfSeveralRecorders() see
    // that the output goes by recorder and not by time.
    m_bOnDay = m_b->addRecording("HYD2002", utc(2020, 1, 1, 9, 30));
    // A folder named like a recording is none.
    QDir(m_b->dataDir()).mkdir(RecordingTree::recordingName("HYD2002", utc(2020, 1, 1, 11)));
    // Names that would clear the terminal, set its title and ring, start a
    // sequence by its C1 code, turn the rest of the line around (so that
    // "gnp.wav" reads "vaw.png") or break the line in a window.
    m_hostileB << m_b->addRecording("HYD\x1b[2J2002", utc(2020, 3, 1, 8));
    // The five names start at 8:00 and go on by the hour in list order. filesForScripts_data()
    // works out the start of entry i as 8 + i, so a name added here must keep to that.
    m_hostileB << m_b->addRecording("HYD\x1b]0;pwned\x07", utc(2020, 3, 1, 9));
    // The literal is split because a hex escape takes in as many hex digits as follow: in one
    // piece, the 2 of "2J" would become part of the escape. The bytes c2 9b are U+009B in UTF-8.
    m_hostileB << m_b->addRecording("HYD\xc2\x9b"
                                    "2J",
        utc(2020, 3, 1, 10));
    m_hostileB << m_b->addRecording("HYD\xe2\x80\xae"
                                    "gnp.exe\xe2\x81\xa6",
        utc(2020, 3, 1, 11));
    // U+2028, the line separator, and 7f, the delete character. The split is needed here too, as
    // the digits of 2002 would be read into the escape.
    m_hostileB << m_b->addRecording("HYD\xe2\x80\xa8"
                                    "2002\x7f",
        utc(2020, 3, 1, 12));
    // QTemporaryDir creates a folder that its owner alone can enter. This runs after the last file
    // is added and before the first server starts, the order the tests with their own trees keep
    // as well.
    RecordingTree::openUp(m_dir.path());
    QVERIFY2(m_serverA.start(m_a->root(), VsftpdServer::recorderAddress(1)), qPrintable(m_serverA.errorString()));
    QVERIFY2(m_serverB.start(m_b->root(), VsftpdServer::recorderAddress(2)), qPrintable(m_serverB.errorString()));
    QVERIFY2(m_noData.start(m_empty->root(), VsftpdServer::recorderAddress(3)), qPrintable(m_noData.errorString()));
    VsftpdServer::Options slow;
    // Slow enough that m_bigA is still on its way when the signal tests have seen 50000 bytes of
    // it arrive.
    slow.maxRate = 100 * 1000;
    QVERIFY2(m_slow.start(m_a->root(), VsftpdServer::recorderAddress(4), 21, slow), qPrintable(m_slow.errorString()));
}

void TestVantorctlFtp::init()
{
    // reset() removes the folder of the test before, with what was fetched into it, so counts of
    // files start from an empty folder.
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_out->isValid());
}

ProcessRun TestVantorctlFtp::run(const QStringList& args, int msecs)
{
    return ProcessRun::of(ProcessRun::built("vantorctl"), args, msecs);
}

QByteArray TestVantorctlFtp::local(const QString& name) const
{
    QFile f(m_out->path() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestVantorctlFtp::filesOfSeveralRecorders()
{
    // The range covers the whole day. Neither the recording of A on 2 January nor the folder on B
    // that is named like a recording may add a line.
    const ProcessRun r = run({"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59",
        m_serverA.address(), m_serverB.address(), m_noData.address()});
    // One recorder could not be listed: said so, and not a success.
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(m_noData.address() + ": Changing directory failed: "), qPrintable(r.err));
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // takeLast() also removes the summary, so the size checked next counts recordings alone: four
    // of A and one of B.
    QCOMPARE(lines.takeLast(), QStringLiteral("5 recordings, 1.2 MB, on 2 of 3 recorders"));
    QCOMPARE(lines.size(), 5);
    for (int i = 0; i < 4; ++i) {
        // The first arg() call fills %1 and %2 with the address and name, and the later calls take
        // the lowest marker left, %3 for the size and %4 for the hour. For i = 2 the line has to
        // go on to "2020-01-01 12:00:00".
        QVERIFY2(lines[i].startsWith(QStringLiteral("%1  %2  %3  2020-01-01 %4:00:00")
                                         .arg(m_serverA.address(), m_dayA[i])
                                         .arg(m_a->contents(m_dayA[i]).size())
                                         .arg(10 + i)),
            qPrintable(lines[i]));
    }
    // It comes last although it started at 9:30, before the first of A: the lines follow the order
    // of the addresses on the command line.
    QVERIFY(lines[4].startsWith(m_serverB.address() + "  " + m_bOnDay));
}

void TestVantorctlFtp::fetchByRange()
{
    // Four files with two allowed at a time, so transfers overlap and the output may name the
    // files in an order the test must not depend on.
    const ProcessRun r = run({"fetch", "--out", m_out->path(), "--from", "2020-01-01T00:00:00", "--to",
        "2020-01-01T23:59:59", "--parallel", "2", m_serverA.address()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("4 of 4 files fetched"), qPrintable(r.out));
    for (const QString& n : m_dayA) {
        QVERIFY(r.out.contains("fetched " + n));
        QVERIFY2(local(n) == m_a->contents(n), qPrintable(n));
    }
    // Exactly the four of that day: the recordings of 2 January and 1 February on the same server
    // are left alone.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), 4);
    QVERIFY(r.err.isEmpty());
}

void TestVantorctlFtp::namesReachTheTerminalEscaped()
{
    const ProcessRun r =
        run({"files", "--from", "2020-03-01T00:00:00", "--to", "2020-03-01T23:59:59", m_serverB.address()});
    QCOMPARE(r.exitCode, 0);
    // The escape character is shown as the four characters \x1b, so the rest of the sequence
    // prints as plain text.
    QVERIFY2(r.out.startsWith(m_serverB.address() + "  HYD\\x1b[2J2002_20200301_080000.wav  "), qPrintable(r.out));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Five recordings and the summary line.
    QCOMPARE(lines.size(), 6);
    for (const char* name : {"HYD\\x1b]0;pwned\\x07_20200301_090000.wav", "HYD\\u009b2J_20200301_100000.wav",
             "HYD\\u202egnp.exe\\u2066_20200301_110000.wav", "HYD\\u20282002\\x7f_20200301_120000.wav"})
        QVERIFY2(r.out.contains(m_serverB.address() + "  " + name + "  "), qPrintable(name + QString(" in\n") + r.out));
    // Looks at the whole output and not just at the names: control characters other than the
    // newline, the range 0x80 to 0x9f and the three formatting characters planted in the names
    // must not occur. A failure prints the code in hex, as printing the character would do to the
    // terminal what the test guards against.
    for (const QChar c : r.out) {
        const ushort u = c.unicode();
        QVERIFY2((u >= 0x20 || u == '\n') && u != 0x7f && (u < 0x80 || u >= 0xa0) && u != 0x202e && u != 0x2066 &&
                u != 0x2028,
            qPrintable(QString::number(u, 16)));
    }
}

// Each failure is named, the rest still arrive, nothing lands outside the
// folder, and the exit status says something went wrong.
void TestVantorctlFtp::fetchByNameWithFailures()
{
    // The files go to a subfolder, so that "../escaped.wav" would end up in m_out itself, where
    // the last check of this test would find it.
    QDir(m_out->path()).mkdir("in");
    const QString in = m_out->path() + "/in";
    // One name the recorder does not have, one that leads out of the folder, and one good name
    // placed last, which shows that the failures before it do not end the run.
    const ProcessRun r =
        run({"fetch", "--out", in, m_serverA.address(), "HYD1001_20990101_000000.wav", "../escaped.wav", m_dayA[1]});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.out.contains("failed  HYD1001_20990101_000000.wav: Downloading file failed: "), qPrintable(r.out));
    QVERIFY2(r.out.contains("failed  ../escaped.wav: Refusing to store"), qPrintable(r.out));
    QVERIFY(r.out.contains("1 of 3 files fetched"));
    // The two failed files may be listed either way round, so both orders are accepted.
    QVERIFY2(r.err.contains("incomplete files:\n  HYD1001_20990101_000000.wav (failed)\n  ../escaped.wav (failed)") ||
            r.err.contains("incomplete files:\n  ../escaped.wav (failed)\n  HYD1001_20990101_000000.wav (failed)"),
        qPrintable(r.err));
    QCOMPARE(QDir(in).entryList(QDir::Files), QStringList {m_dayA[1]}); // no empty leftovers
    // The subfolder does not count here, since QDir::Files leaves folders out; a file written one
    // level up would.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList());
}

void TestVantorctlFtp::highestStatusCounts_data()
{
    // The words starting with @ are filled in by the test. For @OUT this is a must: QtTest calls
    // this function before init() makes the folder the row will use.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("reasons");
    // The lesser failure comes first each time.
    QTest::newRow("files: nobody there, then no Data folder")
        << QStringList {"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59", "127.0.0.1", "@NODATA"}
        << 3 << QStringList {"Connection refused to host 127.0.0.1", "@NODATA: Changing directory failed"};
    // The missing file alone calls for 3 and the one already here for 4, so a status taken from
    // the first failure would be 3.
    QTest::newRow("fetch: not on the recorder, then already here")
        << QStringList {"fetch", "--out", "@OUT", "@A", "HYD1001_20990101_000000.wav", "@DAY0"} << 4
        << QStringList {
               "failed  HYD1001_20990101_000000.wav: Downloading file failed", "failed  @DAY0: @DAY0 is already in"};
}

// With several failures the exit status is the highest they call for,
// whatever order they come in.
void TestVantorctlFtp::highestStatusCounts()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QStringList, reasons);
    // Matched by position: from[i] is replaced by to[i], so the two lists must be kept in step.
    const QStringList from {"@OUT", "@A", "@NODATA", "@DAY0"};
    const QStringList to {m_out->path(), m_serverA.address(), m_noData.address(), m_dayA[0]};
    for (int i = 0; i < from.size(); ++i) {
        // In args a placeholder is a whole entry, hence the anchors. In reasons it stands within a
        // sentence, possibly twice: "failed  @DAY0: @DAY0 is already in" gets the recording's name
        // in both places.
        args.replaceInStrings(QRegularExpression("^" + from[i] + "$"), to[i]);
        reasons.replaceInStrings(QRegularExpression("(?<![A-Z])" + from[i] + "(?![A-Z])"), to[i]);
    }
    // An empty file under the name of a recording. Its size differs from the recorder's, so fetch
    // does not count it as already here but refuses to replace it. The row that runs files leaves
    // it untouched.
    QFile there(m_out->path() + "/" + m_dayA[0]);
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.close();
    const ProcessRun r = run(args);
    QCOMPARE(r.exitCode, exit);
    // Some reasons are printed to standard output and others to standard error, so either will do.
    for (const QString& reason : reasons)
        QVERIFY2(r.out.contains(reason) || r.err.contains(reason), qPrintable(reason + "\n" + r.out + r.err));
}

void TestVantorctlFtp::signalsStopCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    // The ssh session the fetch ran in dropped.
    QTest::newRow("hang-up") << int(SIGHUP);
}

// Stopped by a signal, fetch ends as told: a summary, what it got kept as
// NAME.partial and named, nothing hidden left behind.
void TestVantorctlFtp::signalsStopCleanly()
{
    QFETCH(int, signal);
    // Started without run(), because the signal has to be sent while the client is still working.
    QProcess p;
    // With one transfer at a time the second file is still waiting when the signal comes, which
    // gives one file left partial and one not begun.
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl",
        {"fetch", "--out", m_out->path(), "--parallel", "1", m_slow.address(), m_bigA, m_dayA[0]});
    // After this the test waits until more than 50000 bytes have arrived. A signal sent earlier
    // could find no partial file to keep.
    QVERIFY(p.waitForStarted());
    // The download runs into NAME.partial beside the final name.
    QVERIFY(
        QTest::qWaitFor([&] { return QFileInfo(m_out->path() + "/" + m_bigA + ".partial").size() > 50000; }, 20000));
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    // A signal left to its default action would end the process as a crash; a normal exit shows
    // that the client caught it and finished by itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 5);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains("stopped; incomplete files:\n  " + m_bigA + " (partial file left, "), qPrintable(err));
    QVERIFY2(err.contains("  " + m_dayA[0] + " (not fetched)"), qPrintable(err));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("0 of 2 files fetched"));
    QVERIFY(!QFileInfo::exists(m_out->path() + "/" + m_bigA));
    // Smaller than the recording, so the client stopped in the middle and did not finish the
    // download first.
    QVERIFY(QFileInfo(m_out->path() + "/" + m_bigA + ".partial").size() < 3 * 1000 * 1000);
    // Hidden files are listed as well, so a leftover whose name starts with a dot would show. The
    // file that was waiting leaves nothing at all.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList {m_bigA + ".partial"});
}

void TestVantorctlFtp::oneSessionAtATime_data()
{
    QTest::addColumn<int>("maxPerIp");
    QTest::addColumn<QString>("parallel");
    // The rows go from a client that stays within the limit to clients that ask for more sessions
    // than the server grants, 3 against 1 and 3 against 2.
    QTest::newRow("one session, one at a time") << 1 << "1";
    QTest::newRow("one session, three at a time") << 1 << "3";
    QTest::newRow("two sessions, three at a time") << 2 << "3";
}

// A server that takes only so many sessions per client gets every file:
// each session ends before the next starts, one turned away is asked
// again, and fewer are opened at once.
void TestVantorctlFtp::oneSessionAtATime()
{
    QFETCH(int, maxPerIp);
    QFETCH(QString, parallel);
    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    const QStringList names = tree.addRecordings("HYD3003", utc(2021, 5, 1), 30, 60, 8000);
    RecordingTree::openUp(dir.path());
    VsftpdServer server;
    VsftpdServer::Options options;
    // The limit holds for the whole server, which is why the test starts its own and does not
    // share one of the members.
    options.maxPerIp = maxPerIp;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, options),
        qPrintable(server.errorString()));
    // Being turned away and asking again takes time, so this run gets 120000 ms in place of the
    // usual 60000.
    const ProcessRun r = run({"fetch", "--out", m_out->path(), "--from", "2021-05-01T00:00:00", "--to",
                                 "2021-05-01T23:59:59", "--parallel", parallel, server.address()},
        120000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains("30 of 30 files fetched"), qPrintable(r.out));
    for (const QString& n : names)
        QVERIFY2(local(n) == tree.contents(n), qPrintable(n));
    // Thirty including hidden files: a session turned away must not leave a partial file behind.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden).size(), 30);
}

// A transfer cut halfway leaves NAME.partial; the same fetch run again
// asks the server for the rest only, and the file is whole.
void TestVantorctlFtp::cutTransferContinued()
{
    if (!FaultyFtpServer::available())
        QSKIP("python3-pyftpdlib is not installed");
    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    const QString name = tree.addRecording("HYD4004", utc(2021, 6, 1, 12), 1000 * 1000);
    const qint64 size = tree.contents(name).size();
    RecordingTree::openUp(dir.path());
    FaultyFtpServer server;
    FaultyFtpServer::Faults faults;
    // Just one transfer is cut, so the second run against the same server can complete.
    faults.cutOnce = true;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, faults),
        qPrintable(server.errorString()));
    const QStringList args {"fetch", "--out", m_out->path(), "--from", "2021-06-01T00:00:00", "--to",
        "2021-06-01T23:59:59", server.address()};
    // Both runs use the same arguments. What the second one knows of the first is the .partial
    // file in the output folder.
    const ProcessRun first = run(args);
    QVERIFY2(first.exitCode != 0, qPrintable(first.out));
    QVERIFY2(first.out.contains("failed  " + name + ": Transfer incomplete"), qPrintable(first.out));
    QVERIFY2(
        first.err.contains(name + " (partial file left, 500 kB of 1.0 MB; fetch continues it)"), qPrintable(first.err));
    const QByteArray half = local(name + ".partial");
    // For a recording of 1000000 bytes, 500000 are here now. The server should then note REST 0
    // and SENT 500000 for the first run, REST 500000 and SENT 500000 for the second. The last
    // figure is written as size - size / 2 so that it also holds for an odd size.
    QCOMPARE(half.size(), size / 2);

    const ProcessRun second = run(args);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.out.contains("fetched " + name + " (1.0 MB, continued from 500 kB)"), qPrintable(second.out));
    QVERIFY(local(name) == tree.contents(name));
    // The finished file has taken the place of the partial one; nothing else may remain.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList {name});
    // Only the missing part went over the wire the second time. The server
    // notes a transfer once it has answered it: the note may come after
    // the fetch has ended.
    QTRY_COMPARE(server.events(),
        (QStringList {"REST " + name + " 0", QStringLiteral("SENT %1 %2").arg(name).arg(size / 2),
            QStringLiteral("REST %1 %2").arg(name).arg(size / 2),
            QStringLiteral("SENT %1 %2").arg(name).arg(size - size / 2)}));
}

void TestVantorctlFtp::lostFinalReply_data()
{
    // Both rows use a server with the same faults; what differs is whether the client has learnt
    // the size from a listing.
    QTest::addColumn<bool>("sizeKnown");
    QTest::newRow("size known") << true;
    QTest::newRow("size unknown") << false;
}

// The control connection goes silent once every byte is sent (a NAT that
// forgot it): with the size known the file is whole and kept; without,
// nothing tells, and it fails as before.
void TestVantorctlFtp::lostFinalReply()
{
    QFETCH(bool, sizeKnown);
    if (!FaultyFtpServer::available())
        QSKIP("python3-pyftpdlib is not installed");
    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    const QString name = tree.addRecording("HYD5005", utc(2021, 7, 1, 12), 200 * 1000);
    RecordingTree::openUp(dir.path());
    FaultyFtpServer server;
    FaultyFtpServer::Faults faults;
    // The data arrives in full, but the reply that would confirm the transfer does not.
    faults.muteAfterData = true;
    // Together with the fault above this makes the listing the one source of the size, so fetching
    // by name has nothing to compare the received bytes with.
    faults.noSize = true;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, faults),
        qPrintable(server.errorString()));
    // By range the listing gives the size; by name nothing does.
    QStringList args {"--timeout", "3000", "fetch", "--out", m_out->path(), server.address()};
    // The range options follow the address and the name would too; the client accepts options
    // after its other arguments.
    if (sizeKnown)
        args << "--from"
             << "2021-07-01T00:00:00"
             << "--to"
             << "2021-07-01T23:59:59";
    else
        args << name;
    // The client waits in vain for the final reply in both rows. The short --timeout given above
    // keeps that wait well within the limit of run().
    const ProcessRun r = run(args);
    if (sizeKnown) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("fetched " + name));
        QVERIFY(local(name) == tree.contents(name));
    } else {
        // Status 2 is for trouble with the connection, lower than the 3 for a file the recorder
        // does not have.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.out.contains("failed  " + name + ": The server did not answer in time"), qPrintable(r.out));
        QVERIFY(!QFileInfo::exists(m_out->path() + "/" + name));
        // Each byte is there, yet under the partial name: without a size or a final reply the
        // client may not present the file as whole.
        QVERIFY(local(name + ".partial") == tree.contents(name));
    }
}

// A server that knows only the extended passive mode is served by it.
void TestVantorctlFtp::epsvOnly()
{
    if (!FaultyFtpServer::available())
        QSKIP("python3-pyftpdlib is not installed");
    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    // Two recordings and a range, so the listing and both downloads need a data connection, and
    // each of them has to be set up by the extended mode.
    const QString a = tree.addRecording("HYD6006", utc(2021, 8, 1, 12), 50 * 1000);
    const QString b = tree.addRecording("HYD6006", utc(2021, 8, 1, 13), 60 * 1000);
    RecordingTree::openUp(dir.path());
    FaultyFtpServer server;
    FaultyFtpServer::Faults faults;
    faults.epsvOnly = true;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, faults),
        qPrintable(server.errorString()));
    const ProcessRun r = run({"fetch", "--out", m_out->path(), "--from", "2021-08-01T00:00:00", "--to",
        "2021-08-01T23:59:59", server.address()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(local(a) == tree.contents(a) && local(b) == tree.contents(b));
}

// A name that is not UTF-8 (a recorder writing Latin-1) is listed with
// its odd byte shown escaped, fetched by the bytes the server sent, and
// stored under them.
void TestVantorctlFtp::namesKeptAsTheServersBytes()
{
    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    // The byte e4 would have to be followed by continuation bytes to be UTF-8; the digit 1 is
    // none. The literal is split so that the escape does not take in the digits after it.
    const QByteArray raw = "HYD\xe4"
                           "1001_20210901_120000.wav";
    const QByteArray contents = RecordingTree::wavBytes(30000, 11);
    {
        // Written through the system call because a QString cannot be relied on to carry a byte
        // that is not UTF-8 through to the file name. O_EXCL makes the test fail if the name
        // exists already.
        const int fd = ::open(QFile::encodeName(tree.dataDir()) + "/" + raw, O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
        ::close(fd);
    }
    RecordingTree::openUp(dir.path());
    VsftpdServer server;
    QVERIFY2(
        server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++)), qPrintable(server.errorString()));
    const QStringList range {"--from", "2021-09-01T00:00:00", "--to", "2021-09-01T23:59:59", server.address()};
    const ProcessRun files = run(QStringList {"files"} + range);
    QCOMPARE(files.exitCode, 0);
    QVERIFY2(
        files.out.startsWith(server.address() + "  HYD\\xe41001_20210901_120000.wav  30000  "), qPrintable(files.out));
    // A script gets the bytes to ask for.
    const QStringList json = VantorctlJson::pythonReads(run(QStringList {"files", "--json"} + range).out);
    // The name holds one backslash, which JSON doubles and the C++ literal doubles again. name_hex
    // gives the raw bytes, so e4 appears in it as a byte of its own and can be told from a name
    // that really contains the text \xe4.
    QVERIFY2(
        json.value(0).contains("\"name\":\"HYD\\\\xe41001_20210901_120000.wav\",\"name_hex\":\"" + raw.toHex() + "\""),
        qPrintable(json.join('\n')));
    const ProcessRun fetch = run(QStringList {"fetch", "--out", m_out->path()} + range);
    QVERIFY2(fetch.exitCode == 0, qPrintable(fetch.out + fetch.err));
    QVERIFY2(fetch.out.contains("fetched HYD\\xe41001_20210901_120000.wav"), qPrintable(fetch.out));
    // Opened by the raw bytes again: a file stored under a converted name would not be found.
    const int fd = ::open(QFile::encodeName(m_out->path()) + "/" + raw, O_RDONLY);
    QVERIFY(fd >= 0);
    // One byte more than expected, so a file that is too long reads as 30001 bytes and fails the
    // comparison instead of being cut to the right length.
    QByteArray got(contents.size() + 1, 0);
    QCOMPARE(::read(fd, got.data(), size_t(got.size())), ssize_t(contents.size()));
    ::close(fd);
    QVERIFY(got.left(contents.size()) == contents);
}

// The same fetch run again succeeds: what is here at the recorder's size
// is said to be here already; a file of another size is still kept.
void TestVantorctlFtp::fetchRunAgain()
{
    const QStringList range {"--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59", m_serverA.address()};
    QCOMPARE(run(QStringList {"fetch", "--out", m_out->path()} + range).exitCode, 0);
    const ProcessRun again = run(QStringList {"fetch", "--out", m_out->path()} + range);
    QCOMPARE(again.exitCode, 0);
    for (const QString& n : m_dayA)
        QVERIFY2(again.out.contains("already here " + n + " ("), qPrintable(again.out));
    // Files that are already here do not count as fetched, but the run is still a success with
    // status 0.
    QVERIFY2(again.out.contains("0 of 4 files fetched, 4 already here, "), qPrintable(again.out));
    // By name too, and a changed file is not taken for the recorder's.
    QFile changed(m_out->path() + "/" + m_dayA[2]);
    // Appending a single byte changes the size and leaves the rest as it was, which is enough for
    // the file not to count as already here.
    QVERIFY(changed.open(QIODevice::Append));
    changed.write("x");
    changed.close();
    // One untouched and one changed file in the same run; the changed one alone raises the status
    // to 4.
    const ProcessRun named = run({"fetch", "--out", m_out->path(), m_serverA.address(), m_dayA[1], m_dayA[2]});
    QCOMPARE(named.exitCode, 4);
    QVERIFY2(named.out.contains("already here " + m_dayA[1]), qPrintable(named.out));
    QVERIFY2(named.out.contains("failed  " + m_dayA[2] + ": " + m_dayA[2] + " is already in"), qPrintable(named.out));
}

// A full disk is named by the system's words and the final path, and
// leaves only the named .partial.
void TestVantorctlFtp::fullDisk()
{
    // Where the small file system cannot be set up the test is skipped, not failed.
    SmallTmpfs disk(128);
    if (!disk.ok())
        QSKIP(qPrintable(disk.error()));
    const ProcessRun r = run({"fetch", "--out", disk.path(), m_serverA.address(), m_bigA});
    QCOMPARE(r.exitCode, 4);
    // The name is used twice, through %1, and the message gives the final path although the bytes
    // were going to the .partial file. The system's words come from strerror(), so the text is not
    // tied to one language.
    QVERIFY2(r.out.contains(QStringLiteral("failed  %1: Writing \"%2/%1\" failed: %3")
                                .arg(m_bigA, disk.path(), QString::fromLocal8Bit(strerror(ENOSPC)))),
        qPrintable(r.out));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList {m_bigA + ".partial"});
}

void TestVantorctlFtp::overwriteReplacesOnlyOwnRegularFiles_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("refusal");
    // The planted words are taken apart by the test: those starting with "link" put a symbolic
    // link at the file's place, and the rest of the word says what it points to.
    QTest::newRow("link to a file outside") << "link-file"
                                            << "it is a symbolic link";
    QTest::newRow("link to a pipe outside") << "link-fifo"
                                            << "it is a symbolic link";
    QTest::newRow("dangling link") << "link-none"
                                   << "it is a symbolic link";
    QTest::newRow("a pipe") << "fifo"
                            << "it is not a regular file";
    QTest::newRow("another user's file") << "foreign"
                                         << "it belongs to another user";
}

// --overwrite replaces a regular file of the user's and nothing else: no
// link is written through, no pipe fed; what it refused is named.
void TestVantorctlFtp::overwriteReplacesOnlyOwnRegularFiles()
{
    QFETCH(QString, planted);
    QFETCH(QString, refusal);
    QTemporaryDir outside;
    // Lies outside the output folder, so a change to it could only come through the link.
    const QString target = outside.filePath("victim");
    // The path where fetch would store the first recording; the obstacle of each row is placed
    // here.
    const QString at = m_out->path() + "/" + m_dayA[0];
    int reader = -1;
    // For "link-none" neither this block nor the next creates the target, which is what leaves the
    // link dangling.
    if (planted == "link-file" || planted == "foreign") {
        QFile f(planted == "foreign" ? at : target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("VICTIM DATA");
    }
    if (planted == "link-fifo" || planted == "fifo") {
        const QString fifo = planted == "fifo" ? at : target;
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opened without blocking, as opening a pipe for reading would otherwise wait for a
        // writer. With a reader in place a client that did open the pipe would not hang, and what
        // it wrote could be seen below.
        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    }
    // Made after the target, and it points from the output folder to the outside path.
    if (planted.startsWith("link"))
        QVERIFY(QFile::link(target, at));
    // Giving a file away takes root's rights, so this row passes only where the tests run as root.
    if (planted == "foreign")
        QCOMPARE(::chown(QFile::encodeName(at).constData(), 65534, 65534), 0);
    // The second name has nothing in its way and shows that the refusal of the first does not end
    // the run.
    const ProcessRun r =
        run({"fetch", "--out", m_out->path(), "--overwrite", m_serverA.address(), m_dayA[0], m_dayA[1]});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.out.contains(QStringLiteral("failed  %1: Not replacing \"%2\": %3").arg(m_dayA[0], at, refusal)),
        qPrintable(r.out));
    QVERIFY(local(m_dayA[1]) == m_a->contents(m_dayA[1])); // the others still arrive
    if (reader >= 0) {
        char byte;
        // A read of 0 bytes means that the pipe is empty and nobody has it open for writing; data
        // written and left there would give 1.
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // no writer ever came
        ::close(reader);
    }
    if (planted == "link-file" || planted == "foreign") {
        QFile f(planted == "foreign" ? at : target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("VICTIM DATA"));
    }
    // QDir::System is needed to list pipes and dangling links. The obstacle must still be there
    // under its name, and no .partial file beside it.
    QCOMPARE(
        QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList {m_dayA[0], m_dayA[1]}));
}

void TestVantorctlFtp::badCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    QTest::newRow("files without range") << QStringList {"files", "10.77.1.1"} << 1 << "--from and --to";
    QTest::newRow("files, reversed range")
        << QStringList {"files", "--from", "2020-01-02T00:00:00", "--to", "2020-01-01T00:00:00", "10.77.1.1"} << 1
        << "--to is before --from";
    QTest::newRow("files, a name for an address")
        << QStringList {"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-02T00:00:00", "recorder.lan"} << 1
        << "not an IPv4 address";
    QTest::newRow("fetch without --out") << QStringList {"fetch", "10.77.1.1", "a.wav"} << 1 << "--out is needed";
    QTest::newRow("fetch without names or range")
        << QStringList {"fetch", "--out", "/tmp", "10.77.1.1"} << 1 << "name the files";
    QTest::newRow("fetch, half a range") << QStringList {"fetch", "--out", "/tmp", "--from", "2020-01-01T00:00:00",
                                                "10.77.1.1"}
                                         << 1 << "--from and --to go together";
    QTest::newRow("fetch, parallel 0") << QStringList {"fetch", "--out", "/tmp", "--parallel", "0", "10.77.1.1",
                                              "a.wav"}
                                       << 1 << "--parallel";
    // The one row with status 4, as for other trouble with the local files; the mistakes in the
    // command itself give 1.
    QTest::newRow("fetch into a missing folder")
        << QStringList {"fetch", "--out", "/nonexistent-folder", "10.77.1.1", "a.wav"} << 4 << "does not exist";
}

void TestVantorctlFtp::badCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, message);
    // The shorter limit of 10000 ms also catches a client that goes on to contact the recorder and
    // waits there.
    const ProcessRun r = run(args, 10000);
    QCOMPARE(r.exitCode, exit);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestVantorctlFtp::filesForScripts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("lines");
    // Builds the expected line through the same JSON writer the comparison relies on. It has no
    // name_hex, which is expected just for names whose shown form differs from their bytes.
    auto recording = [](const QString& recorder, const QString& name, qint64 size, const QString& start) {
        return jsonLine(
            {{"kind", "recording"}, {"recorder", recorder}, {"name", name}, {"size", size}, {"start", start}});
    };
    const QString a = m_serverA.address();
    const QString b = m_serverB.address();
    QStringList day;
    for (int i = 0; i < 4; ++i)
        day << recording(
            a, m_dayA[i], m_a->contents(m_dayA[i]).size(), QStringLiteral("2020-01-01T%1:00:00Z").arg(10 + i));
    day << recording(b, m_bOnDay, m_b->contents(m_bOnDay).size(), "2020-01-01T09:30:00Z");
    // A recorder without a Data folder: named after the others, and the
    // exit status counts it.
    day << jsonLine({{"kind", "error"}, {"recorder", m_noData.address()}, {"reason", "Changing directory failed: "},
        {"exit_status", 3}, {"incomplete", false}});
    // The sum is taken from the contents on disk, and the recorder that could not be listed adds
    // nothing to it.
    qint64 bytes = m_b->contents(m_bOnDay).size();
    for (const QString& n : m_dayA)
        bytes += m_a->contents(n).size();
    // Three recorders were asked and two listed. The status of 3 repeats the exit status of the
    // process.
    day << jsonLine({{"kind", "summary"}, {"recordings", 5}, {"bytes", bytes}, {"recorders", 3}, {"listed", 2},
        {"incomplete", QJsonArray()}, {"exit_status", 3}});
    QTest::newRow("a day on three recorders") << QStringList {"files", "--json", "--from", "2020-01-01T00:00:00",
                                                     "--to", "2020-01-01T23:59:59", a, b, m_noData.address()}
                                              << 3 << day;

    // Names as the text output shows them, and the bytes to fetch them by.
    const QStringList shown {"HYD\\x1b[2J2002_20200301_080000.wav", "HYD\\x1b]0;pwned\\x07_20200301_090000.wav",
        "HYD\\u009b2J_20200301_100000.wav", "HYD\\u202egnp.exe\\u2066_20200301_110000.wav",
        "HYD\\u20282002\\x7f_20200301_120000.wav"};
    QStringList hostile;
    bytes = 0;
    // The hour is padded to two digits, so entry 0 starts at 08:00:00 and entry 2 at 10:00:00.
    for (int i = 0; i < m_hostileB.size(); ++i) {
        const qint64 size = m_b->contents(m_hostileB[i]).size();
        bytes += size;
        // name_hex comes from the real name and name from the escaped one, so a script can show
        // the one and fetch by the other.
        hostile << jsonLine({{"kind", "recording"}, {"recorder", b}, {"name", shown[i]},
            {"name_hex", QString::fromLatin1(m_hostileB[i].toUtf8().toHex())}, {"size", size},
            {"start", QStringLiteral("2020-03-01T%1:00:00Z").arg(8 + i, 2, 10, QLatin1Char('0'))}});
    }
    hostile << jsonLine({{"kind", "summary"}, {"recordings", 5}, {"bytes", bytes}, {"recorders", 1}, {"listed", 1},
        {"incomplete", QJsonArray()}, {"exit_status", 0}});
    QTest::newRow("names that would reach the terminal")
        << QStringList {"files", "--from", "2020-03-01T00:00:00", "--to", "2020-03-01T23:59:59", "--json", b} << 0
        << hostile;
}

// What files prints for a script, as Python reads it: every recording, a
// recorder not listed, the summary; and every field on the manual page.
void TestVantorctlFtp::filesForScripts()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QStringList, lines);
    const ProcessRun r = run(args);
    QCOMPARE(r.exitCode, exit);
    // Compared in order, unlike the fetch output: recordings by recorder and start, then the
    // error, then the summary.
    QCOMPARE(steadyLines(r.out), lines);
    // An empty string means that no field of the output is missing from the manual page.
    QCOMPARE(VantorctlJson::undocumented("files", r.out), QString());
}

void TestVantorctlFtp::fetchForScripts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("planted"); // NAME=CONTENTS in the folder beforehand; "half" for half the file
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("lines");
    const QString a = m_serverA.address();
    auto size = [this](int i) { return qint64(m_a->contents(m_dayA[i]).size()); };
    // A negative size leaves the field out, for files whose size the client never learns. received
    // counts the bytes of this run and resumed the offset it went on from. It returns the object
    // and not a line, so that rows can add a reason and a status.
    auto file = [&a](const QString& name, const QString& outcome, qint64 size, qint64 received, qint64 resumed) {
        QJsonObject o {{"kind", "file"}, {"recorder", a}, {"name", name}, {"outcome", outcome}, {"received", received},
            {"resumed_from", resumed}};
        if (size >= 0)
            o.insert("size", size);
        return o;
    };
    // The fields for files not fetched and for a stopped run are fixed, as these rows run to the
    // end. seconds is 0 to match what steadyLines() makes of it.
    auto summary = [&a](int files, int fetched, int here, int kept, int failed, qint64 bytes, int exit) {
        return jsonLine({{"kind", "summary"}, {"recorder", a}, {"files", files}, {"fetched", fetched},
            {"already_here", here}, {"kept", kept}, {"failed", failed}, {"not_fetched", 0}, {"bytes", bytes},
            {"seconds", 0}, {"stopped", false}, {"exit_status", exit}});
    };
    const QStringList day {"--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59"};

    QStringList fresh;
    qint64 all = 0;
    for (int i = 0; i < 4; ++i) {
        fresh << jsonLine(file(m_dayA[i], "fetched", size(i), size(i), 0));
        all += size(i);
    }
    fresh << summary(4, 4, 0, 0, 0, all, 0);
    QTest::newRow("a day, fetched") << QStringList {"fetch", "--json", "--out", "@OUT"} + day + QStringList {a}
                                    << QStringList() << 0 << fresh;

    // Run again over what an earlier run and the user left: one whole,
    // one changed, one half fetched.
    const qint64 half = size(2) / 2;
    // Nothing was received for this file, as the user's copy stays. It is counted as kept and not
    // as failed, but still calls for status 4.
    QJsonObject kept = file(m_dayA[1], "kept", size(1), 0, 0);
    kept.insert("reason", m_dayA[1] + " is already in @OUT; kept it (--overwrite replaces it)");
    kept.insert("exit_status", 4);
    // Of a 301-byte file 150 bytes are planted, so 151 are received from offset 150. The summary
    // adds just what came over the wire: the second half of the third file and the whole of the
    // fourth.
    const QStringList again {jsonLine(file(m_dayA[0], "already_here", size(0), 0, 0)), jsonLine(kept),
        jsonLine(file(m_dayA[2], "fetched", size(2), size(2) - half, half)),
        jsonLine(file(m_dayA[3], "fetched", size(3), size(3), 0)), summary(4, 2, 1, 1, 0, size(2) - half + size(3), 4)};
    // The half file is planted under the .partial name, which is where fetch looks for something
    // to continue.
    QTest::newRow("run again over what is there")
        << QStringList {"fetch", "--out", "@OUT", "--json"} + day + QStringList {a}
        << QStringList {m_dayA[0] + "=whole", m_dayA[1] + "=changed", m_dayA[2] + ".partial=half"} << 4 << again;

    QJsonObject missing = file("HYD1001_20990101_000000.wav", "failed", -1, 0, 0);
    missing.insert("reason", "Downloading file failed: ");
    missing.insert("exit_status", 3);
    // Says that nothing was left to continue.
    missing.insert("partial", 0);
    QJsonObject outside = file("../escaped.wav", "failed", -1, 0, 0);
    outside.insert("reason", "Refusing to store \"../escaped.wav\": ");
    outside.insert("exit_status", 3);
    outside.insert("partial", 0);
    QTest::newRow("by name, with failures")
        << QStringList {"fetch", "--json", "--out", "@OUT", a, m_dayA[1], "HYD1001_20990101_000000.wav",
               "../escaped.wav"}
        << QStringList() << 3
        << QStringList {jsonLine(file(m_dayA[1], "fetched", size(1), size(1), 0)), jsonLine(missing), jsonLine(outside),
               summary(3, 1, 0, 0, 2, size(1), 3)};
}

// What fetch prints for a script, as Python reads it: each file's outcome
// with what came over the wire and from where it went on, the failures
// with their reasons once the run ended, the summary; and every field on
// the manual page.
void TestVantorctlFtp::fetchForScripts()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, planted);
    QFETCH(int, exit);
    QFETCH(QStringList, lines);
    // Filled in here because m_out did not yet have this row's folder when the data function ran.
    // The expected lines need it too, since the reason for a kept file names the folder.
    args.replaceInStrings("@OUT", m_out->path());
    lines.replaceInStrings("@OUT", m_out->path());
    for (const QString& p : planted) {
        const QString name = p.section('=', 0, 0);
        const QString what = p.section('=', 1);
        // The .partial ending is cut off to find the recording the planted file belongs to.
        const QByteArray whole = m_a->contents(name.section(".partial", 0, 0));
        // Declared inside the loop, so the file is closed and its contents written out before the
        // client starts.
        QFile f(m_out->path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(what == "whole" ? whole : what == "half" ? whole.left(whole.size() / 2) : QByteArray("changed"));
    }
    const ProcessRun r = run(args);
    QCOMPARE(r.exitCode, exit);
    QStringList got = steadyLines(r.out);
    // Files finish in any order; the summary comes last.
    QVERIFY2(!got.isEmpty() && got.last().contains("\"kind\":\"summary\""), qPrintable(r.out));
    QCOMPARE(got.last(), lines.last());
    got.removeLast();
    lines.removeLast();
    // Sorting both lists makes the comparison independent of the order in which parallel transfers
    // end, while a missing or doubled line still shows.
    std::sort(got.begin(), got.end());
    std::sort(lines.begin(), lines.end());
    QCOMPARE(got, lines);
    QCOMPARE(VantorctlJson::undocumented("fetch", r.out), QString());
    for (const QString& n : m_dayA) {
        // The search relies on the sorted keys, which put outcome right after name. Files kept or
        // already here are left out because the row may have planted other contents. For the half
        // file the comparison shows that old and new bytes join without a gap.
        if (!lines.filter("\"name\":\"" + n + "\",\"outcome\":\"fetched\"").isEmpty())
            QVERIFY2(local(n) == m_a->contents(n), qPrintable(n));
    }
}

// Stopped by Ctrl-C, fetch says for each file that it was not fetched and
// what it left to be continued.
void TestVantorctlFtp::stoppedFetchForScripts()
{
    QProcess p;
    // One transfer at a time, so the large file is under way and the other still waiting when the
    // signal is sent.
    p.start(ProcessRun::built("vantorctl"),
        {"fetch", "--json", "--out", m_out->path(), "--parallel", "1", m_slow.address(), m_bigA, m_dayA[0]});
    QVERIFY(p.waitForStarted());
    const QString partial = m_out->path() + "/" + m_bigA + ".partial";
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 50000; }, 20000));
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 5);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList lines = VantorctlJson::pythonReads(out);
    // One line for each file in the order asked for, then the summary.
    QCOMPARE(lines.size(), 3);
    QJsonObject big = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    QJsonObject waiting = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    const QJsonObject summary = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    QCOMPARE(big.value("outcome").toString(), QString("not_fetched"));
    // The reported size must match the file on disk, which the client no longer writes to once it
    // has ended.
    QCOMPARE(qint64(big.value("partial").toDouble()), QFileInfo(partial).size());
    QVERIFY(big.value("received").toDouble() > 0);
    QCOMPARE(waiting.value("name").toString(), m_dayA[0]);
    QCOMPARE(waiting.value("outcome").toString(), QString("not_fetched"));
    // The default of -1 tells a missing field from a reported 0.
    QCOMPARE(waiting.value("partial").toInt(-1), 0);
    QCOMPARE(summary.value("stopped").toBool(), true);
    // The interrupted file counts here along with the one that never started.
    QCOMPARE(summary.value("not_fetched").toInt(), 2);
    QCOMPARE(summary.value("exit_status").toInt(), 5);
    QCOMPARE(VantorctlJson::undocumented("fetch", out), QString());
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file has to be
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVantorctlFtp)
#include "tst_vantorctlftp.moc"
