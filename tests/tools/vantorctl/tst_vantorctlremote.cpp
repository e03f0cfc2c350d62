// SPDX-License-Identifier: MIT
// The files and fetch commands against scripted peers that misbehave in
// time: a banner dripped one byte a second, a listing that streams other
// files for seconds before the recordings, and a user's own files in the
// output folder.

#include "processrun.h"
#include "fakeftpserver.h"
#include "vantorctljson.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the built vantorctl as a child process against a fake FTP server held in this same process,
// then checks the exit status, the printed text and the files left in the output folder. Each row
// gets a new server and an empty temporary folder from init(), scripts the server through its
// public fields, and only then starts the client with run(). The scripted recordings carry a time
// in their names that falls between kFrom and kTo, so selecting by time range takes them all and
// the rows differ only in how the peer behaves.
const char* const kFrom = "2020-01-01T00:00:00";
const char* const kTo = "2020-01-01T23:59:59";

// Builds one listing line in the style of ls -l, with the size right-aligned in ten columns. The
// date column holds a day and a year but no time of day, so the hour of a recording stands only in
// its name.
QByteArray unixLine(const QString& name, qint64 size)
{
    return QStringLiteral("-rw-r--r--    1 ftp      ftp      %1 Jan 01  2020 %2\r\n").arg(size, 10).arg(name).toUtf8();
}

// What the server does in existingFileKept(). The rows store it as int, and the unscoped enum lets
// the test compare that int directly.
enum Peer
{
    Serves,
    Absent,
    RefusesLogin,
    Drips
};

// The hour is padded to two digits, so recording(9) gives HYD1001_20200101_090000.wav and sorting
// by name is also sorting by time. Hours run from 0 to 23.
QString recording(int hour)
{
    return QStringLiteral("HYD1001_20200101_%1").arg(hour, 2, 10, QLatin1Char('0')) + "0000.wav";
}

} // namespace

// QtTest calls init() and cleanup() around each data row, so what one row scripts or downloads is
// gone before the next.
class TestVantorctlRemote : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void existingFileKept_data();
    void existingFileKept();
    void deadline_data();
    void deadline();
    void incompleteListingForScripts();
    void recordingsAfterLongPreamble_data();
    void recordingsAfterLongPreamble();
    void boundsStopTheRecorder_data();
    void boundsStopTheRecorder();

private:
    // Runs the client while this event loop serves the scripted peer.
    ProcessRun run(const QStringList& args, int msecs = 15000);
    // Reads the live server, so a test that destroys the server must take the port first.
    QString port() const { return QString::number(m_server->port()); }
    QByteArray local(const QString& name) const;

    // Null for the rest of a row once existingFileKept() has dropped it to leave nobody listening;
    // later code there checks it before use.
    std::unique_ptr<FakeFtpServer> m_server;
    // Owns the output folder; resetting it removes the folder with whatever the client wrote.
    std::unique_ptr<QTemporaryDir> m_out;
};

// A failed check here makes QtTest skip the row's test function, so the tests can use both members
// without testing them.
void TestVantorctlRemote::init()
{
    m_server.reset(new FakeFtpServer);
    // Listening comes first because the tests read port() to build the client's arguments.
    QVERIFY(m_server->listen());
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_out->isValid());
}

void TestVantorctlRemote::cleanup()
{
    m_server.reset();
    m_out.reset();
}

// The default limit of 15 s lies far above the 2 s deadlines in the rows, so a client that ignores
// its deadline is still told apart from one that keeps it.
ProcessRun TestVantorctlRemote::run(const QStringList& args, int msecs)
{
    // The fake server lives in this process: finish() keeps it answering.
    QProcess p;
    p.start(ProcessRun::built("vantorctl"), args);
    return ProcessRun::finish(p, msecs);
}

// Gives a marker text instead of an empty array when the file cannot be opened, so a missing file
// is not mistaken for an empty one and a failed comparison shows which it was.
QByteArray TestVantorctlRemote::local(const QString& name) const
{
    QFile f(m_out->path() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A recording the user already has is left as it is unless replacing it
// was asked for, and even then when the download does not succeed; the
// others still arrive. Nothing else is left behind.
void TestVantorctlRemote::existingFileKept_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<int>("peer");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("summary");

    QTest::newRow("kept") << false << int(Serves) << 4 << "kept the file already there";
    // The second file cannot arrive here either, yet the status stays 4, the same as when the
    // server works and only the existing file holds things up.
    QTest::newRow("kept, nobody listening") << false << int(Absent) << 4 << "kept the file already there";
    QTest::newRow("replaced when asked") << true << int(Serves) << 0 << "";
    const QString unchanged = "failed; the file already there is unchanged";
    QTest::newRow("asked, nobody listening") << true << int(Absent) << 2 << unchanged;
    QTest::newRow("asked, login refused") << true << int(RefusesLogin) << 3 << unchanged;
    // One byte a second cannot complete a banner within the 2 s deadline, so this ends with the
    // same status as a peer that is not there.
    QTest::newRow("asked, banner one byte a second") << true << int(Drips) << 2 << unchanged;
}

void TestVantorctlRemote::existingFileKept()
{
    QFETCH(bool, overwrite);
    QFETCH(int, peer);
    QFETCH(int, exit);
    QFETCH(QString, summary);

    const QString mine = recording(10);
    const QString other = recording(11);
    // The old file is 1000000 bytes of 'u' and the new one 300000 bytes of 'r'. Differing in both
    // length and content, a partly written or untruncated replacement cannot pass for either.
    const QByteArray old(1000 * 1000, 'u');
    {
        // The inner scope closes the file, which flushes it to disk before the client looks at it.
        QFile f(m_out->path() + "/" + mine);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    m_server->files[mine] = QByteArray(300000, 'r');
    m_server->files[other] = QByteArray(200000, 'o');
    m_server->refuseLogin = peer == RefusesLogin;
    if (peer == Drips) {
        m_server->trickle = true;
        m_server->trickleMs = 1000;
    }
    // Taken before the server may be destroyed below; the client then connects to a port that was
    // just given up.
    const QString p = port();
    if (peer == Absent)
        m_server.reset();

    QStringList args {"fetch", "--out", m_out->path(), "--parallel", "1", "--deadline", "2", "--port", p};
    if (overwrite)
        args << "--overwrite";
    args << "127.0.0.1" << mine << other;
    const ProcessRun r = run(args);
    QCOMPARE(r.exitCode, exit);
    // Only the row that asks for overwriting and has a working server expects status 0, so the
    // status also tells which content to expect.
    const bool replaced = exit == 0;
    QCOMPARE(local(mine), replaced ? QByteArray(300000, 'r') : old);
    const bool otherArrives = peer == Serves;
    if (otherArrives)
        QCOMPARE(local(other), QByteArray(200000, 'o'));
    // Listed in name order, hour 10 before hour 11, to match the sorted folder listing. Hidden
    // files are included in that listing so that a leftover temporary file would show up as well.
    QStringList left {mine};
    if (otherArrives)
        left << other;
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    if (!overwrite)
        QVERIFY2(r.out.contains("failed  " + mine + ": " + mine + " is already in " + m_out->path() +
                     "; kept it (--overwrite replaces it)"),
            qPrintable(r.out));
    if (!summary.isEmpty())
        QVERIFY2(r.err.contains("incomplete files:\n  " + mine + " (" + summary + ")"), qPrintable(r.err));
    // The existing file must be noticed before it is requested: a RETR for it would mean a
    // download made only to be thrown away. The server pointer is tested first because it is null
    // when nobody listens.
    if (m_server && !overwrite)
        QVERIFY2(!m_server->commands.contains("RETR " + mine), qPrintable(m_server->commands.join(", ")));
}

// A peer that keeps a command busy without ever going quiet for the
// time-out is given up at the deadline, with what it was doing.
void TestVantorctlRemote::deadline_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("dripBanner");
    QTest::addColumn<QString>("message");

    QTest::newRow("fetch, banner one byte a second")
        << "fetch" << true
        << "failed  " + recording(10) + ": deadline of 2 s passed: connection to 127.0.0.1 still not ready";
    QTest::newRow("files, banner one byte a second")
        << "files" << true << "vantorctl: files: deadline of 2 s passed: connection to 127.0.0.1 still not ready";
    QTest::newRow("files, listing one line at a time")
        << "files" << false << "vantorctl: files: deadline of 2 s passed: listing of 127.0.0.1 still running";
}

void TestVantorctlRemote::deadline()
{
    QFETCH(QString, command);
    QFETCH(bool, dripBanner);
    QFETCH(QString, message);

    if (dripBanner) {
        // The greeting is 46 bytes long, so at one byte a second it would need about 46 s, far
        // beyond the deadline.
        m_server->greeting = "220 Recorder file service, one byte a second\r\n";
        m_server->trickle = true;
        m_server->trickleMs = 1000;
    } else {
        // 24 lines at 500 ms each take about 12 s, so the 2 s deadline falls after the first few
        // lines and well before the end.
        for (int i = 0; i < 24; ++i)
            m_server->listing += unixLine(recording(i), 1000);
        m_server->listingLineMs = 500;
    }
    m_server->files[recording(10)] = QByteArray(1000, 'r');

    // The time-out of 1500 ms is longer than either gap, 1000 ms between bytes or 500 ms between
    // lines, so silence never ends the run and only the deadline can. It is a general option and
    // goes before the command.
    QStringList args {"--timeout", "1500", command, "--deadline", "2", "--port", port()};
    if (command == "fetch")
        args << "--out" << m_out->path() << "127.0.0.1" << recording(10);
    else
        args << "--from" << kFrom << "--to" << kTo << "127.0.0.1";
    const ProcessRun r = run(args);
    QCOMPARE(r.exitCode, 2);
    // Both streams are searched together, as the rows fix the wording of the message and not where
    // it is printed.
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
    if (command == "files" && !dripBanner) {
        // What came is shown, and standard output says it is a part only.
        QVERIFY2(r.out.endsWith(" on 0 of 1 recorder; incomplete: the listing of 127.0.0.1 did not end\n"),
            qPrintable(r.out));
        QVERIFY(r.out.startsWith("127.0.0.1  " + recording(0) + "  1000  "));
    }
    if (command == "fetch") {
        QVERIFY2(r.err.contains("incomplete files:\n  " + recording(10) + " (failed)"), qPrintable(r.err));
        // The download never began, so the folder must be empty, hidden files included.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// A listing cut off by the deadline: a script is told what came is a part
// only, in the recorder's object and in the summary.
void TestVantorctlRemote::incompleteListingForScripts()
{
    for (int i = 0; i < 24; ++i)
        m_server->listing += unixLine(recording(i), 1000);
    m_server->listingLineMs = 500;
    const ProcessRun r = run({"--timeout", "1500", "files", "--json", "--deadline", "2", "--port", port(), "--from",
        kFrom, "--to", kTo, "127.0.0.1"});
    QCOMPARE(r.exitCode, 2);
    QStringList lines = VantorctlJson::pythonReads(r.out);
    // At least one recording, the recorder's error object and the summary. The two takeLast()
    // calls and first() below rely on this count.
    QVERIFY2(lines.size() >= 3, qPrintable(r.out));
    const QJsonObject summary = QJsonDocument::fromJson(lines.takeLast().toUtf8()).object();
    // The objects are compared as text. QJsonObject keeps its keys sorted, so the order in which
    // they are written here does not matter, but a key too many or too few fails.
    QCOMPARE(lines.takeLast(),
        QString::fromUtf8(QJsonDocument(QJsonObject {{"kind", "error"}, {"recorder", "127.0.0.1"},
                                            {"reason", "deadline of 2 s passed: listing of 127.0.0.1 still running"},
                                            {"exit_status", 2}, {"incomplete", true}})
                              .toJson(QJsonDocument::Compact)));
    QCOMPARE(summary.value("incomplete").toArray(), QJsonArray {"127.0.0.1"});
    // The recorder does not count as listed because its listing did not end, while the recordings
    // that came before the cut are still counted below.
    QCOMPARE(summary.value("listed").toInt(), 0);
    // With the summary and the error object taken off, the lines left are one per recording.
    QCOMPARE(summary.value("recordings").toInt(), lines.size());
    QCOMPARE(summary.value("exit_status").toInt(), 2);
    QVERIFY2(lines.first().contains("\"name\":\"" + recording(0) + "\""), qPrintable(lines.first()));
    QCOMPARE(VantorctlJson::undocumented("files", r.out), QString());
}

// Other files may fill the first seconds of a listing; the recordings after
// them still count.
void TestVantorctlRemote::recordingsAfterLongPreamble_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("files") << "files";
    QTest::newRow("fetch by time range") << "fetch";
}

void TestVantorctlRemote::recordingsAfterLongPreamble()
{
    QFETCH(QString, command);

    // 35 lines at 100 ms outlast the 2000 ms time-out given below. The run passes only if the
    // time-out measures silence and not the whole listing, or the time without a recording.
    for (int i = 0; i < 35; ++i)
        m_server->listing += unixLine(QStringLiteral("system_%1.log").arg(i), 100);
    for (int h : {9, 10, 11}) {
        // Each hour has its own size and fill byte: hour 9 gives 1009 bytes of 'j', hour 10 gives
        // 1010 of 'k'. Files swapped between names would be noticed.
        m_server->files[recording(h)] = QByteArray(1000 + h, char('a' + h));
        m_server->listing += unixLine(recording(h), 1000 + h);
    }
    m_server->listingLineMs = 100; // 3.5 s before the first recording

    QStringList args {"--timeout", "2000", command, "--from", kFrom, "--to", kTo, "--port", port()};
    if (command == "fetch")
        args << "--out" << m_out->path() << "--parallel"
             << "1";
    args << "127.0.0.1";
    const ProcessRun r = run(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    if (command == "files") {
        // 1009 + 1010 + 1011 is 3030 bytes, shown as 3 kB; the 35 log files are not counted.
        QVERIFY2(r.out.endsWith("3 recordings, 3 kB, on 1 of 1 recorder\n"), qPrintable(r.out));
        QVERIFY(r.out.startsWith("127.0.0.1  " + recording(9) + "  1009  2020-01-01 09:00:00\n"));
    } else {
        QVERIFY2(r.out.contains("3 of 3 files fetched"), qPrintable(r.out));
        for (int h : {9, 10, 11})
            QCOMPARE(local(recording(h)), QByteArray(1000 + h, char('a' + h)));
    }
}

void TestVantorctlRemote::boundsStopTheRecorder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("padding"); // characters added to each name
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("message");
    QTest::newRow("files, more entries than allowed")
        << "files" << QStringList {"--max-entries", "1000"} << 3000 << 0 << 3
        << "listing of 127.0.0.1 stopped: more than 1000 entries (--max-entries raises the bound)";
    // The same 3000 entries as the row above, so only the option makes the difference.
    QTest::newRow("files, the bound raised")
        << "files" << QStringList {"--max-entries", "5000"} << 3000 << 0 << 0 << "3000 recordings";
    // Each name is 323 characters long with the padding, and 5000 of them come to about 1.6 MB,
    // past the bound of 1 MB on the names alone.
    QTest::newRow("files, recordings taking more memory than allowed")
        << "files" << QStringList {"--max-listing-mb", "1"} << 5000 << 300 << 3
        << "listing of 127.0.0.1 stopped: its recordings take more than 1 MB (--max-listing-mb raises the bound)";
    QTest::newRow("fetch, more files than allowed")
        << "fetch" << QStringList {"--max-files", "5"} << 20 << 0 << 3
        << "127.0.0.1: 20 files to fetch, more than 5 (--max-files raises the bound); nothing fetched";
}

// A listing is bounded: past a bound the recorder is given up, said why
// and with which option to raise it, and a fetch writes nothing.
void TestVantorctlRemote::boundsStopTheRecorder()
{
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    QFETCH(int, entries);
    QFETCH(int, padding);
    QFETCH(int, exit);
    QFETCH(QString, message);
    // The index is used as seconds after midnight, so 3725 becomes 010205. That keeps the names
    // unique and the times valid as long as a row has no more than 86400 entries.
    for (int i = 0; i < entries; ++i) {
        const QString name = QStringLiteral("HYD%1_20200101_%2%3%4.wav")
                                 .arg(QString(padding, QLatin1Char('x')))
                                 .arg(i / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        m_server->listing += unixLine(name, 1000);
    }
    // The fetch names no files and selects by time range, so it has to read the listing before it
    // can know that there are too many.
    QStringList args {command, "--port", port(), "--from", kFrom, "--to", kTo};
    if (command == "fetch")
        args << "--out" << m_out->path();
    // Thousands of entries may take a slow machine a while, hence the longer limit.
    const ProcessRun r = run(args + options + QStringList {"127.0.0.1"}, 60000);
    QCOMPARE(r.exitCode, exit);
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out.right(300) + r.err));
    if (command == "fetch")
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A listing cut off at a bound must also be marked as partial on standard output, which a
    // script may keep without the error text.
    if (exit != 0 && command == "files")
        QVERIFY2(r.out.endsWith("; incomplete: the listing of 127.0.0.1 did not end\n"), qPrintable(r.out.right(300)));
}

QTEST_GUILESS_MAIN(TestVantorctlRemote)
#include "tst_vantorctlremote.moc"
