// SPDX-License-Identifier: MIT
// The command-line client's files and fetch commands against simulated
// recorders.

#include "processrun.h"
#include "faultyftpserver.h"
#include "recordingtree.h"
#include "smalltmpfs.h"
#include "utctime.h"
#include "vsftpdserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace { } // namespace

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

private:
    ProcessRun run(const QStringList& args, int msecs = 60000);
    QByteArray local(const QString& name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<RecordingTree> m_a, m_b, m_empty;
    VsftpdServer m_serverA, m_serverB, m_noData, m_slow;
    QStringList m_dayA; // recordings of A on 2020-01-01
    QString m_bOnDay, m_bigA;
    int m_nextAddress = 5; // recorder addresses of the tests' own servers
};

void TestVantorctlFtp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* d : {"a", "b", "empty"})
        QDir(m_dir.path()).mkdir(d);
    m_a.reset(new RecordingTree(m_dir.path() + "/a"));
    m_b.reset(new RecordingTree(m_dir.path() + "/b"));
    m_empty.reset(new RecordingTree(m_dir.path() + "/empty", false));
    for (int i = 0; i < 4; ++i)
        m_dayA << m_a->addRecording("HYD1001", utc(2020, 1, 1, 10 + i), 300 * 1000 + i);
    m_a->addRecording("HYD1001", utc(2020, 1, 2, 10));
    m_bigA = m_a->addRecording("HYD1001", utc(2020, 2, 1), 3 * 1000 * 1000);
    m_bOnDay = m_b->addRecording("HYD2002", utc(2020, 1, 1, 9, 30));
    // A folder named like a recording is none.
    QDir(m_b->dataDir()).mkdir(RecordingTree::recordingName("HYD2002", utc(2020, 1, 1, 11)));
    // Names that would clear the terminal, set its title and ring, start a
    // sequence by its C1 code, turn the rest of the line around (so that
    // "gnp.wav" reads "vaw.png") or break the line in a window.
    m_b->addRecording("HYD\x1b[2J2002", utc(2020, 3, 1, 8));
    m_b->addRecording("HYD\x1b]0;pwned\x07", utc(2020, 3, 1, 9));
    m_b->addRecording("HYD\xc2\x9b"
                      "2J",
        utc(2020, 3, 1, 10));
    m_b->addRecording("HYD\xe2\x80\xae"
                      "gnp.exe\xe2\x81\xa6",
        utc(2020, 3, 1, 11));
    m_b->addRecording("HYD\xe2\x80\xa8"
                      "2002\x7f",
        utc(2020, 3, 1, 12));
    RecordingTree::openUp(m_dir.path());
    QVERIFY2(m_serverA.start(m_a->root(), VsftpdServer::recorderAddress(1)), qPrintable(m_serverA.errorString()));
    QVERIFY2(m_serverB.start(m_b->root(), VsftpdServer::recorderAddress(2)), qPrintable(m_serverB.errorString()));
    QVERIFY2(m_noData.start(m_empty->root(), VsftpdServer::recorderAddress(3)), qPrintable(m_noData.errorString()));
    VsftpdServer::Options slow;
    slow.maxRate = 100 * 1000;
    QVERIFY2(m_slow.start(m_a->root(), VsftpdServer::recorderAddress(4), 21, slow), qPrintable(m_slow.errorString()));
}

void TestVantorctlFtp::init()
{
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
    const ProcessRun r = run({"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59",
        m_serverA.address(), m_serverB.address(), m_noData.address()});
    // One recorder could not be listed: said so, and not a success.
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(m_noData.address() + ": Changing directory failed: "), qPrintable(r.err));
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.takeLast(), QStringLiteral("5 recordings, 1.2 MB, on 2 of 3 recorders"));
    QCOMPARE(lines.size(), 5);
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(lines[i].startsWith(QStringLiteral("%1  %2  %3  2020-01-01 %4:00:00")
                                         .arg(m_serverA.address(), m_dayA[i])
                                         .arg(m_a->contents(m_dayA[i]).size())
                                         .arg(10 + i)),
            qPrintable(lines[i]));
    }
    QVERIFY(lines[4].startsWith(m_serverB.address() + "  " + m_bOnDay));
}

void TestVantorctlFtp::fetchByRange()
{
    const ProcessRun r = run({"fetch", "--out", m_out->path(), "--from", "2020-01-01T00:00:00", "--to",
        "2020-01-01T23:59:59", "--parallel", "2", m_serverA.address()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("4 of 4 files fetched"), qPrintable(r.out));
    for (const QString& n : m_dayA) {
        QVERIFY(r.out.contains("fetched " + n));
        QVERIFY2(local(n) == m_a->contents(n), qPrintable(n));
    }
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), 4);
    QVERIFY(r.err.isEmpty());
}

void TestVantorctlFtp::namesReachTheTerminalEscaped()
{
    const ProcessRun r =
        run({"files", "--from", "2020-03-01T00:00:00", "--to", "2020-03-01T23:59:59", m_serverB.address()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(m_serverB.address() + "  HYD\\x1b[2J2002_20200301_080000.wav  "), qPrintable(r.out));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    for (const char* name : {"HYD\\x1b]0;pwned\\x07_20200301_090000.wav", "HYD\\u009b2J_20200301_100000.wav",
             "HYD\\u202egnp.exe\\u2066_20200301_110000.wav", "HYD\\u20282002\\x7f_20200301_120000.wav"})
        QVERIFY2(r.out.contains(m_serverB.address() + "  " + name + "  "), qPrintable(name + QString(" in\n") + r.out));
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
    QDir(m_out->path()).mkdir("in");
    const QString in = m_out->path() + "/in";
    const ProcessRun r =
        run({"fetch", "--out", in, m_serverA.address(), "HYD1001_20990101_000000.wav", "../escaped.wav", m_dayA[1]});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.out.contains("failed  HYD1001_20990101_000000.wav: Downloading file failed: "), qPrintable(r.out));
    QVERIFY2(r.out.contains("failed  ../escaped.wav: Refusing to store"), qPrintable(r.out));
    QVERIFY(r.out.contains("1 of 3 files fetched"));
    QVERIFY2(r.err.contains("incomplete files:\n  HYD1001_20990101_000000.wav (failed)\n  ../escaped.wav (failed)") ||
            r.err.contains("incomplete files:\n  ../escaped.wav (failed)\n  HYD1001_20990101_000000.wav (failed)"),
        qPrintable(r.err));
    QCOMPARE(QDir(in).entryList(QDir::Files), QStringList {m_dayA[1]}); // no empty leftovers
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList());
}

void TestVantorctlFtp::highestStatusCounts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("reasons");
    // The lesser failure comes first each time.
    QTest::newRow("files: nobody there, then no Data folder")
        << QStringList {"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59", "127.0.0.1", "@NODATA"}
        << 3 << QStringList {"Connection refused to host 127.0.0.1", "@NODATA: Changing directory failed"};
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
    const QStringList from {"@OUT", "@A", "@NODATA", "@DAY0"};
    const QStringList to {m_out->path(), m_serverA.address(), m_noData.address(), m_dayA[0]};
    for (int i = 0; i < from.size(); ++i) {
        args.replaceInStrings(QRegularExpression("^" + from[i] + "$"), to[i]);
        reasons.replaceInStrings(QRegularExpression("(?<![A-Z])" + from[i] + "(?![A-Z])"), to[i]);
    }
    QFile there(m_out->path() + "/" + m_dayA[0]);
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.close();
    const ProcessRun r = run(args);
    QCOMPARE(r.exitCode, exit);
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
    QProcess p;
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl",
        {"fetch", "--out", m_out->path(), "--parallel", "1", m_slow.address(), m_bigA, m_dayA[0]});
    QVERIFY(p.waitForStarted());
    // The download runs into NAME.partial beside the final name.
    QVERIFY(
        QTest::qWaitFor([&] { return QFileInfo(m_out->path() + "/" + m_bigA + ".partial").size() > 50000; }, 20000));
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 5);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains("stopped; incomplete files:\n  " + m_bigA + " (partial file left, "), qPrintable(err));
    QVERIFY2(err.contains("  " + m_dayA[0] + " (not fetched)"), qPrintable(err));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("0 of 2 files fetched"));
    QVERIFY(!QFileInfo::exists(m_out->path() + "/" + m_bigA));
    QVERIFY(QFileInfo(m_out->path() + "/" + m_bigA + ".partial").size() < 3 * 1000 * 1000);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList {m_bigA + ".partial"});
}

void TestVantorctlFtp::oneSessionAtATime_data()
{
    QTest::addColumn<int>("maxPerIp");
    QTest::addColumn<QString>("parallel");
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
    options.maxPerIp = maxPerIp;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, options),
        qPrintable(server.errorString()));
    const ProcessRun r = run({"fetch", "--out", m_out->path(), "--from", "2021-05-01T00:00:00", "--to",
                                 "2021-05-01T23:59:59", "--parallel", parallel, server.address()},
        120000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains("30 of 30 files fetched"), qPrintable(r.out));
    for (const QString& n : names)
        QVERIFY2(local(n) == tree.contents(n), qPrintable(n));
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
    faults.cutOnce = true;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, faults),
        qPrintable(server.errorString()));
    const QStringList args {"fetch", "--out", m_out->path(), "--from", "2021-06-01T00:00:00", "--to",
        "2021-06-01T23:59:59", server.address()};
    const ProcessRun first = run(args);
    QVERIFY2(first.exitCode != 0, qPrintable(first.out));
    QVERIFY2(first.out.contains("failed  " + name + ": Transfer incomplete"), qPrintable(first.out));
    QVERIFY2(
        first.err.contains(name + " (partial file left, 500 kB of 1.0 MB; fetch continues it)"), qPrintable(first.err));
    const QByteArray half = local(name + ".partial");
    QCOMPARE(half.size(), size / 2);

    const ProcessRun second = run(args);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.out.contains("fetched " + name + " (1.0 MB, continued from 500 kB)"), qPrintable(second.out));
    QVERIFY(local(name) == tree.contents(name));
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
    faults.muteAfterData = true;
    faults.noSize = true;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(m_nextAddress++), 21, faults),
        qPrintable(server.errorString()));
    // By range the listing gives the size; by name nothing does.
    QStringList args {"--timeout", "3000", "fetch", "--out", m_out->path(), server.address()};
    if (sizeKnown)
        args << "--from"
             << "2021-07-01T00:00:00"
             << "--to"
             << "2021-07-01T23:59:59";
    else
        args << name;
    const ProcessRun r = run(args);
    if (sizeKnown) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("fetched " + name));
        QVERIFY(local(name) == tree.contents(name));
    } else {
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.out.contains("failed  " + name + ": The server did not answer in time"), qPrintable(r.out));
        QVERIFY(!QFileInfo::exists(m_out->path() + "/" + name));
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
    const QByteArray raw = "HYD\xe4"
                           "1001_20210901_120000.wav";
    const QByteArray contents = RecordingTree::wavBytes(30000, 11);
    {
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
    const ProcessRun fetch = run(QStringList {"fetch", "--out", m_out->path()} + range);
    QVERIFY2(fetch.exitCode == 0, qPrintable(fetch.out + fetch.err));
    QVERIFY2(fetch.out.contains("fetched HYD\\xe41001_20210901_120000.wav"), qPrintable(fetch.out));
    const int fd = ::open(QFile::encodeName(m_out->path()) + "/" + raw, O_RDONLY);
    QVERIFY(fd >= 0);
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
    QVERIFY2(again.out.contains("0 of 4 files fetched, 4 already here, "), qPrintable(again.out));
    // By name too, and a changed file is not taken for the recorder's.
    QFile changed(m_out->path() + "/" + m_dayA[2]);
    QVERIFY(changed.open(QIODevice::Append));
    changed.write("x");
    changed.close();
    const ProcessRun named = run({"fetch", "--out", m_out->path(), m_serverA.address(), m_dayA[1], m_dayA[2]});
    QCOMPARE(named.exitCode, 4);
    QVERIFY2(named.out.contains("already here " + m_dayA[1]), qPrintable(named.out));
    QVERIFY2(named.out.contains("failed  " + m_dayA[2] + ": " + m_dayA[2] + " is already in"), qPrintable(named.out));
}

// A full disk is named by the system's words and the final path, and
// leaves only the named .partial.
void TestVantorctlFtp::fullDisk()
{
    SmallTmpfs disk(128);
    if (!disk.ok())
        QSKIP(qPrintable(disk.error()));
    const ProcessRun r = run({"fetch", "--out", disk.path(), m_serverA.address(), m_bigA});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.out.contains(QStringLiteral("failed  %1: Writing \"%2/%1\" failed: %3")
                                .arg(m_bigA, disk.path(), QString::fromLocal8Bit(strerror(ENOSPC)))),
        qPrintable(r.out));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList {m_bigA + ".partial"});
}

void TestVantorctlFtp::overwriteReplacesOnlyOwnRegularFiles_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("refusal");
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
    const QString target = outside.filePath("victim");
    const QString at = m_out->path() + "/" + m_dayA[0];
    int reader = -1;
    if (planted == "link-file" || planted == "foreign") {
        QFile f(planted == "foreign" ? at : target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("VICTIM DATA");
    }
    if (planted == "link-fifo" || planted == "fifo") {
        const QString fifo = planted == "fifo" ? at : target;
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    }
    if (planted.startsWith("link"))
        QVERIFY(QFile::link(target, at));
    if (planted == "foreign")
        QCOMPARE(::chown(QFile::encodeName(at).constData(), 65534, 65534), 0);
    const ProcessRun r =
        run({"fetch", "--out", m_out->path(), "--overwrite", m_serverA.address(), m_dayA[0], m_dayA[1]});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.out.contains(QStringLiteral("failed  %1: Not replacing \"%2\": %3").arg(m_dayA[0], at, refusal)),
        qPrintable(r.out));
    QVERIFY(local(m_dayA[1]) == m_a->contents(m_dayA[1])); // the others still arrive
    if (reader >= 0) {
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // no writer ever came
        ::close(reader);
    }
    if (planted == "link-file" || planted == "foreign") {
        QFile f(planted == "foreign" ? at : target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("VICTIM DATA"));
    }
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
    QTest::newRow("fetch into a missing folder")
        << QStringList {"fetch", "--out", "/nonexistent-folder", "10.77.1.1", "a.wav"} << 4 << "does not exist";
}

void TestVantorctlFtp::badCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, message);
    const ProcessRun r = run(args, 10000);
    QCOMPARE(r.exitCode, exit);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestVantorctlFtp)
#include "tst_vantorctlftp.moc"
