// The command-line client's files and fetch commands against simulated
// recorders.

#include "recordingtree.h"
#include "vsftpdserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

struct Run
{
    int exit = -1;
    QString out;
    QString err;
};
}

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
    void ctrlCStopsCleanly();
    void badCommandLines_data();
    void badCommandLines();

private:
    Run run(const QStringList& args, int msecs = 60000);
    QByteArray local(const QString& name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<RecordingTree> m_a, m_b, m_empty;
    VsftpdServer m_serverA, m_serverB, m_noData, m_slow;
    QStringList m_dayA; // recordings of A on 2020-01-01
    QString m_bOnDay, m_bigA;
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
    // Names that would clear the terminal, set its title and ring, start a
    // sequence by its C1 code, turn the rest of the line around (so that
    // "gnp.wav" reads "vaw.png") or break the line in a window.
    m_b->addRecording("HYD\x1b[2J2002", utc(2020, 3, 1, 8));
    m_b->addRecording("HYD\x1b]0;pwned\x07", utc(2020, 3, 1, 9));
    m_b->addRecording("HYD\xc2\x9b" "2J", utc(2020, 3, 1, 10));
    m_b->addRecording("HYD\xe2\x80\xae" "gnp.exe\xe2\x81\xa6", utc(2020, 3, 1, 11));
    m_b->addRecording("HYD\xe2\x80\xa8" "2002\x7f", utc(2020, 3, 1, 12));
    RecordingTree::openUp(m_dir.path());
    QVERIFY2(m_serverA.start(m_a->root(), VsftpdServer::recorderAddress(1)), qPrintable(m_serverA.errorString()));
    QVERIFY2(m_serverB.start(m_b->root(), VsftpdServer::recorderAddress(2)), qPrintable(m_serverB.errorString()));
    QVERIFY2(m_noData.start(m_empty->root(), VsftpdServer::recorderAddress(3)), qPrintable(m_noData.errorString()));
    VsftpdServer::Options slow;
    slow.maxRate = 100 * 1000;
    QVERIFY2(m_slow.start(m_a->root(), VsftpdServer::recorderAddress(4), 21, slow),
             qPrintable(m_slow.errorString()));
}

void TestVantorctlFtp::init()
{
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_out->isValid());
}

Run TestVantorctlFtp::run(const QStringList& args, int msecs)
{
    QProcess p;
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl", args);
    Run r;
    if (!p.waitForFinished(msecs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray TestVantorctlFtp::local(const QString& name) const
{
    QFile f(m_out->path() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestVantorctlFtp::filesOfSeveralRecorders()
{
    const Run r = run({"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59",
                       m_serverA.address(), m_serverB.address(), m_noData.address()});
    // One recorder could not be listed: said so, and not a success.
    QCOMPARE(r.exit, 3);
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
    const Run r = run({"fetch", "--out", m_out->path(), "--from", "2020-01-01T00:00:00", "--to",
                       "2020-01-01T23:59:59", "--parallel", "2", m_serverA.address()});
    QCOMPARE(r.exit, 0);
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
    const Run r = run({"files", "--from", "2020-03-01T00:00:00", "--to", "2020-03-01T23:59:59", m_serverB.address()});
    QCOMPARE(r.exit, 0);
    QVERIFY2(r.out.startsWith(m_serverB.address() + "  HYD\\x1b[2J2002_20200301_080000.wav  "), qPrintable(r.out));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    for (const char* name : {"HYD\\x1b]0;pwned\\x07_20200301_090000.wav", "HYD\\u009b2J_20200301_100000.wav",
                             "HYD\\u202egnp.exe\\u2066_20200301_110000.wav", "HYD\\u20282002\\x7f_20200301_120000.wav"})
        QVERIFY2(r.out.contains(m_serverB.address() + "  " + name + "  "), qPrintable(name + QString(" in\n") + r.out));
    for (const QChar c : r.out) {
        const ushort u = c.unicode();
        QVERIFY2((u >= 0x20 || u == '\n') && u != 0x7f && (u < 0x80 || u >= 0xa0) && u != 0x202e && u != 0x2066
                     && u != 0x2028,
                 qPrintable(QString::number(u, 16)));
    }
}

// Each failure is named, the rest still arrive, nothing lands outside the
// folder, and the exit status says something went wrong.
void TestVantorctlFtp::fetchByNameWithFailures()
{
    QDir(m_out->path()).mkdir("in");
    const QString in = m_out->path() + "/in";
    const Run r = run({"fetch", "--out", in, m_serverA.address(), "HYD1001_20990101_000000.wav",
                       "../escaped.wav", m_dayA[1]});
    QCOMPARE(r.exit, 3);
    QVERIFY2(r.out.contains("failed  HYD1001_20990101_000000.wav: Downloading file failed: "), qPrintable(r.out));
    QVERIFY2(r.out.contains("failed  ../escaped.wav: Refusing to store"), qPrintable(r.out));
    QVERIFY(r.out.contains("1 of 3 files fetched"));
    QVERIFY2(r.err.contains("incomplete files:\n  HYD1001_20990101_000000.wav (failed)\n  ../escaped.wav (failed)")
                 || r.err.contains("incomplete files:\n  ../escaped.wav (failed)\n  HYD1001_20990101_000000.wav (failed)"),
             qPrintable(r.err));
    QCOMPARE(QDir(in).entryList(QDir::Files), QStringList{m_dayA[1]}); // no empty leftovers
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList());
}

void TestVantorctlFtp::highestStatusCounts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QStringList>("reasons");
    // The lesser failure comes first each time.
    QTest::newRow("files: nobody there, then no Data folder")
        << QStringList{"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-01T23:59:59", "127.0.0.1", "@NODATA"}
        << 3 << QStringList{"Connection refused to host 127.0.0.1", "@NODATA: Changing directory failed"};
    QTest::newRow("fetch: not on the recorder, then already here")
        << QStringList{"fetch", "--out", "@OUT", "@A", "HYD1001_20990101_000000.wav", "@DAY0"} << 4
        << QStringList{"failed  HYD1001_20990101_000000.wav: Downloading file failed", "failed  @DAY0: @DAY0 is already in"};
}

// With several failures the exit status is the highest they call for,
// whatever order they come in.
void TestVantorctlFtp::highestStatusCounts()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QStringList, reasons);
    const QStringList from{"@OUT", "@A", "@NODATA", "@DAY0"};
    const QStringList to{m_out->path(), m_serverA.address(), m_noData.address(), m_dayA[0]};
    for (int i = 0; i < from.size(); ++i) {
        args.replaceInStrings(QRegularExpression("^" + from[i] + "$"), to[i]);
        reasons.replaceInStrings(QRegularExpression("(?<![A-Z])" + from[i] + "(?![A-Z])"), to[i]);
    }
    QFile there(m_out->path() + "/" + m_dayA[0]);
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.close();
    const Run r = run(args);
    QCOMPARE(r.exit, exit);
    for (const QString& reason : reasons)
        QVERIFY2(r.out.contains(reason) || r.err.contains(reason), qPrintable(reason + "\n" + r.out + r.err));
}

void TestVantorctlFtp::ctrlCStopsCleanly()
{
    QProcess p;
    p.start(qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl",
            {"fetch", "--out", m_out->path(), "--parallel", "1", m_slow.address(), m_bigA, m_dayA[0]});
    QVERIFY(p.waitForStarted());
    // The download runs into NAME.partial beside the final name.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(m_out->path() + "/" + m_bigA + ".partial").size() > 50000; },
                            20000));
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 5);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains("stopped; incomplete files:\n  " + m_bigA + " (partial file left, "), qPrintable(err));
    QVERIFY2(err.contains("  " + m_dayA[0] + " (not fetched)"), qPrintable(err));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("0 of 2 files fetched"));
    QVERIFY(!QFileInfo::exists(m_out->path() + "/" + m_bigA));
    QVERIFY(QFileInfo(m_out->path() + "/" + m_bigA + ".partial").size() < 3 * 1000 * 1000);
}

void TestVantorctlFtp::badCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    QTest::newRow("files without range") << QStringList{"files", "10.77.1.1"} << 1 << "--from and --to";
    QTest::newRow("files, reversed range")
        << QStringList{"files", "--from", "2020-01-02T00:00:00", "--to", "2020-01-01T00:00:00", "10.77.1.1"}
        << 1 << "--to is before --from";
    QTest::newRow("files, a name for an address")
        << QStringList{"files", "--from", "2020-01-01T00:00:00", "--to", "2020-01-02T00:00:00", "recorder.lan"}
        << 1 << "not an IPv4 address";
    QTest::newRow("fetch without --out") << QStringList{"fetch", "10.77.1.1", "a.wav"} << 1 << "--out is needed";
    QTest::newRow("fetch without names or range")
        << QStringList{"fetch", "--out", "/tmp", "10.77.1.1"} << 1 << "name the files";
    QTest::newRow("fetch, half a range")
        << QStringList{"fetch", "--out", "/tmp", "--from", "2020-01-01T00:00:00", "10.77.1.1"} << 1
        << "--from and --to go together";
    QTest::newRow("fetch, parallel 0")
        << QStringList{"fetch", "--out", "/tmp", "--parallel", "0", "10.77.1.1", "a.wav"} << 1 << "--parallel";
    QTest::newRow("fetch into a missing folder")
        << QStringList{"fetch", "--out", "/nonexistent-folder", "10.77.1.1", "a.wav"} << 4 << "does not exist";
}

void TestVantorctlFtp::badCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, message);
    const Run r = run(args, 10000);
    QCOMPARE(r.exit, exit);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestVantorctlFtp)
#include "tst_vantorctlftp.moc"
