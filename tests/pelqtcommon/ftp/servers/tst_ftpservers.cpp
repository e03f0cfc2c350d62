// SPDX-License-Identifier: MIT
// Listing, finding by time range, fetching, and pausing and resuming the
// queue against each FTP server Debian ships, on simulated recorders: the
// servers differ in their listings, in SIZE and in how they answer ABOR.

#include "ftpsignallog.h"
#include "nevftpfilefinder.h"
#include "packagedftpserver.h"
#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "recordingtree.h"
#include "utctime.h"
#include "vsftpdserver.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Sessions are slowed down so that downloads are still running when the
// queue is paused.
const qint64 kRate = 400 * 1024;

} // namespace

// The address of the row's server. A server whose binary is not there is
// skipped; one that is there and does not run is a failure.
#define SERVER_ADDRESS(var)                                                                                            \
    QFETCH(QString, server);                                                                                           \
    const QString var = m_addresses.value(server);                                                                     \
    if ((var).isEmpty()) {                                                                                             \
        if (m_skipped.contains(server))                                                                                \
            QSKIP(qPrintable(m_skipped.value(server)));                                                                \
        QFAIL(qPrintable(server + ": " + m_missing.value(server)));                                                    \
    }

// Each row names a server, which SERVER_ADDRESS turns into an address, a skip or a failure. The
// servers run for the whole test and share one tree of recordings that the tests only read;
// requests, output directory and result lines are renewed for every row.
class TestFtpServers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void findInTimeRange_data();
    void findInTimeRange();
    void fetchWhatWasFound_data();
    void fetchWhatWasFound();
    void pauseAndResume_data();
    void pauseAndResume();
    void abortWhileTheServerWaits_data();
    void abortWhileTheServerWaits();
    void abortAtAnyPoint_data();
    void abortAtAnyPoint();

private:
    void serverRows();
    QList<QUrlInfo> find(const QString& address, const QDateTime& from, const QDateTime& to);
    PelFtpDownloadRequest* addRequest(const QString& address, const QUrlInfo& file);
    bool sameAsRemote(const PelFtpDownloadRequest* r) const;

    QTemporaryDir m_dir;
    std::unique_ptr<RecordingTree> m_tree;
    VsftpdServer m_vsftpd;
    // A server of this kind is told which program to run when it is built; it listens only after
    // start in initTestCase.
    PackagedFtpServer m_pure {PackagedFtpServer::PureFtpd};
    PackagedFtpServer m_proftpd {PackagedFtpServer::Proftpd};
    // Unthrottled, for the servers' own answer to ABOR: pure-ftpd then
    // answers a retrieval and its ABOR with a single reply.
    VsftpdServer m_fastVsftpd;
    PackagedFtpServer m_fastPure {PackagedFtpServer::PureFtpd};
    PackagedFtpServer m_fastProftpd {PackagedFtpServer::Proftpd};
    // A server name ends up in exactly one of the three maps, and SERVER_ADDRESS relies on that to
    // choose between running, skipping and failing.
    QMap<QString, QString> m_addresses; // server name → address; absent = not running
    QMap<QString, QString> m_missing; // server name → why it does not run
    QMap<QString, QString> m_skipped; // server name → why it is not there
    QStringList m_onDay; // recordings and notes of 2020-01-01
    QStringList m_big;
    QString m_huge;
    std::unique_ptr<QTemporaryDir> m_out;
    // Owns the requests, while the queue is handed plain pointers. The unique_ptr keeps a request
    // at its address when the vector grows.
    std::vector<std::unique_ptr<PelFtpDownloadRequest>> m_reqs;
    // Results in order of arrival: "name ok" or "name error" for a completion, "name: text" for a
    // failure.
    QStringList m_lines;
};

// Starts every server once. A server that does not start is only noted here, so that the rows of
// the others still run.
void TestFtpServers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree.reset(new RecordingTree(m_dir.path()));
    // The first and last second of the day are expected in a search for that day. The recordings
    // one second outside it, the upper-case suffix and the readme are there to be left out.
    m_onDay << m_tree->addRecording("HYD3003", utc(2020, 1, 1, 0, 0, 0), 120 * 1000);
    m_onDay << m_tree->addRecording("HYD3003", utc(2020, 1, 1, 12, 0, 0), 150 * 1000 + 1);
    m_onDay << m_tree->addRecording("HYD3003", utc(2020, 1, 1, 12, 0, 0), 2000, ".txt");
    m_onDay << m_tree->addRecording("HYD3003", utc(2020, 1, 1, 23, 59, 59), 90 * 1000);
    m_tree->addRecording("HYD3003", utc(2019, 12, 31, 23, 59, 59));
    m_tree->addRecording("HYD3003", utc(2020, 1, 2, 0, 0, 0));
    m_tree->addFile("HYD3003_20200101_060000.WAV", "upper case");
    m_tree->addFile("readme", "not a recording");
    // The sizes asked for are 700000, 800000 and 900000, all above kRate (409600), so that the
    // three transfers overlap and none is over at once.
    for (int i = 0; i < 3; ++i)
        m_big << m_tree->addRecording("HYD3003", utc(2020, 3, 1, i), 700 * 1000 + i * 100 * 1000);
    // Far more than the client buffers, so that the server still has data to send when the client
    // stops reading.
    m_huge = m_tree->addRecording("HYD3003", utc(2020, 4, 1), 24 * 1024 * 1024);
    RecordingTree::openUp(m_dir.path());

    VsftpdServer::Options slow;
    slow.maxRate = kRate;
    if (m_vsftpd.start(m_dir.path(), VsftpdServer::recorderAddress(1), 21, slow))
        m_addresses["vsftpd"] = m_vsftpd.address();
    else
        m_missing["vsftpd"] = m_vsftpd.errorString();
    // Counts up only when a start is tried. With both programs present pure-ftpd gets address 2
    // and proftpd 3; without pure-ftpd, proftpd gets 2.
    int k = 2;
    for (PackagedFtpServer* s : {&m_pure, &m_proftpd}) {
        const PackagedFtpServer::Kind kind = s == &m_pure ? PackagedFtpServer::PureFtpd : PackagedFtpServer::Proftpd;
        const QString name = PackagedFtpServer::name(kind);
        if (PackagedFtpServer::binary(kind).isEmpty())
            m_skipped[name] = name + " is not unpacked (tools/dev/setup does it)";
        else if (s->start(m_dir.path(), VsftpdServer::recorderAddress(k++), 21, kRate))
            m_addresses[name] = s->address();
        else
            m_missing[name] = s->errorString();
    }
    // No options are passed, which leaves out the rate limit. The address has to be a new one, as
    // the throttled server keeps running next to it.
    if (m_fastVsftpd.start(m_dir.path(), VsftpdServer::recorderAddress(k++)))
        m_addresses["vsftpd, unthrottled"] = m_fastVsftpd.address();
    else
        m_missing["vsftpd, unthrottled"] = m_fastVsftpd.errorString();
    for (PackagedFtpServer* s : {&m_fastPure, &m_fastProftpd}) {
        // These names must match PackagedFtpServer::name and the names in the rows. With a
        // different spelling a program that is not there would be reported as a failure, not
        // skipped.
        const QString name = (s == &m_fastPure ? QString("pure-ftpd") : QString("proftpd"));
        const QString key = name + ", unthrottled";
        if (m_skipped.contains(name))
            m_skipped[key] = m_skipped[name];
        else if (s->start(m_dir.path(), VsftpdServer::recorderAddress(k++)))
            m_addresses[key] = s->address();
        else
            m_missing[key] = s->errorString();
    }
}

void TestFtpServers::init()
{
    // A fresh directory for each row: a file fetched from one server cannot pass for the download
    // from the next.
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_out->isValid());
    m_lines.clear();
}

void TestFtpServers::cleanup()
{
    // Runs after the test function has returned, so the requests outlive the queue that was local
    // to it. It runs after a failed or skipped row as well.
    m_reqs.clear();
}

void TestFtpServers::serverRows()
{
    QTest::addColumn<QString>("server");
    for (const char* s : {"vsftpd", "pure-ftpd", "proftpd"})
        QTest::newRow(s) << QString(s);
}

// Turns the asynchronous search into a call that returns its result. The list is empty when
// nothing matched and also when the finder timed out, so a caller that expects files has to check
// the count.
QList<QUrlInfo> TestFtpServers::find(const QString& address, const QDateTime& from, const QDateTime& to)
{
    NevFtpFileFinder finder;
    QList<QUrlInfo> found;
    bool over = false;
    // Both signals end the wait, but only this one fills the list, which is copied because the
    // finder passes a reference.
    connect(&finder, &NevFtpFileFinder::filesFound, this, [&](QList<QUrlInfo>& files) {
        found = files;
        over = true;
    });
    connect(&finder, &NevFtpFileFinder::timeout, this, [&] { over = true; });
    QStringList addresses {address};
    finder.initialize();
    finder.findFilesInTimeRange(addresses, from, to);
    // The wait runs the event loop that the finder needs. Its limit is for a finder that emits
    // neither signal.
    if (!QTest::qWaitFor([&] { return over; }, 20000))
        qWarning("no answer from %s", qPrintable(address));
    return found;
}

// The request stays owned by m_reqs and the caller gets a plain pointer, valid until cleanup. The
// empty local name makes the file keep its remote name inside m_out.
PelFtpDownloadRequest* TestFtpServers::addRequest(const QString& address, const QUrlInfo& file)
{
    const PelNetHostInfo host(QHostAddress(address).toIPv4Address());
    m_reqs.emplace_back(new PelFtpDownloadRequest(host, file.name(), "Data", m_out->path(), ""));
    PelFtpDownloadRequest* r = m_reqs.back().get();
    // The size comes from the listing or, in pauseAndResume, from the tree.
    r->setExpectedSize(file.size());
    connect(r, &PelFtpDownloadRequest::complete, this, [this, r](int32_t, bool error) {
        m_lines << QStringLiteral("%1 %2").arg(r->remoteName(), error ? "error" : "ok");
    });
    connect(r, &PelFtpDownloadRequest::failed, this,
        [this, r](int32_t, const QString& text) { m_lines << r->remoteName() + ": " + text; });
    return r;
}

// A local file that is missing or cannot be opened counts as different.
bool TestFtpServers::sameAsRemote(const PelFtpDownloadRequest* r) const
{
    QFile f(r->localPath());
    return f.open(QIODevice::ReadOnly) && f.readAll() == m_tree->contents(r->remoteName());
}

void TestFtpServers::findInTimeRange_data()
{
    serverRows();
}

// The day's recordings and notes, both ends of the range included, with
// the sizes the files have.
void TestFtpServers::findInTimeRange()
{
    SERVER_ADDRESS(address);
    // The bounds are the exact times of the first and the last recording of the day, so an
    // exclusive comparison at either end would lose a file.
    const QList<QUrlInfo> found = find(address, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QStringList names;
    for (const QUrlInfo& i : found) {
        names << i.name();
        QCOMPARE(i.size(), qint64(m_tree->contents(i.name()).size()));
        QVERIFY(i.isFile());
    }
    // Servers may list in different orders, so both sides are sorted before they are compared.
    names.sort();
    QStringList expected = m_onDay;
    expected.sort();
    QCOMPARE(names, expected);
    // A range without recordings has to give an empty list although the directory is full of
    // files.
    QCOMPARE(find(address, utc(2021, 1, 1), utc(2021, 2, 1)).size(), 0);
}

void TestFtpServers::fetchWhatWasFound_data()
{
    serverRows();
}

void TestFtpServers::fetchWhatWasFound()
{
    SERVER_ADDRESS(address);
    const QList<QUrlInfo> found = find(address, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    // Checked first: with fewer files found, the wait for all completions could only run out.
    QCOMPARE(found.size(), m_onDay.size());
    PelFtpDownloadQueue queue;
    for (const QUrlInfo& i : found)
        queue.enqueue(addRequest(address, i));
    // The queue fills a freed place only when asked.
    auto refill = [&queue] { QTimer::singleShot(0, &queue, [&queue] { queue.startQueuedRequests(); }); };
    // The zero timer puts the start off until the queue has finished emitting. The queue is also
    // the timer's context, so a call still pending is dropped when the queue goes.
    connect(&queue, &PelFtpDownloadQueue::downloadComplete, &queue, refill);
    connect(&queue, &PelFtpDownloadQueue::error, &queue, refill);
    queue.startQueuedRequests();
    // The pattern is tied to the end of the line to count completions, good or bad. An error
    // therefore ends the wait early, and the next check reports it.
    QTRY_COMPARE_WITH_TIMEOUT(m_lines.filter(QRegularExpression(" (ok|error)$")).size(), m_onDay.size(), 30000);
    QCOMPARE(m_lines.filter(" ok").size(), m_onDay.size());
    for (const auto& r : m_reqs)
        QVERIFY2(sameAsRemote(r.get()), qPrintable(r->remoteName()));
}

// With 0 the queue is resumed before the event loop runs again; with 600 the servers have had time
// to answer the stopped transfers.
void TestFtpServers::pauseAndResume_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("pauseMs");
    for (const char* s : {"vsftpd", "pure-ftpd", "proftpd"}) {
        QTest::addRow("%s", s) << QString(s) << 0;
        QTest::addRow("%s, resumed later", s) << QString(s) << 600;
    }
}

// Paused in the middle of three transfers, resumed at once or a little
// later: every download starts again and arrives whole, without waiting
// for a time-out.
void TestFtpServers::pauseAndResume()
{
    SERVER_ADDRESS(address);
    QFETCH(int, pauseMs);
    PelFtpDownloadQueue queue;
    // No search is made here, so name and size, the two things addRequest uses, are filled in by
    // hand.
    for (const QString& name : m_big) {
        QUrlInfo i;
        i.setName(name);
        i.setSize(m_tree->contents(name).size());
        queue.enqueue(addRequest(address, i));
    }
    queue.startQueuedRequests();
    // All three count as in progress as soon as the call returns, so one place per file is free in
    // the queue.
    QCOMPARE(queue.numInProgress(), 3);
    // A request without a byte so far would be paused while still connecting or logging in, which
    // is not the case wanted here.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_reqs[0]->bytesDone() > 0 && m_reqs[1]->bytesDone() > 0 && m_reqs[2]->bytesDone() > 0, 10000);
    queue.pause();
    if (pauseMs)
        QTest::qWait(pauseMs);
    // Whatever the pause itself reported is dropped, so that the three lines counted below belong
    // to the resumed downloads.
    m_lines.clear();
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), 3, 20000);
    QVERIFY2(m_lines.filter(" ok").size() == 3, qPrintable(m_lines.join("; ")));
    // The comparison is with the whole file, so bytes left over from the interrupted attempt would
    // show.
    for (const auto& r : m_reqs)
        QVERIFY2(sameAsRemote(r.get()), qPrintable(r->remoteName()));
    QCOMPARE(queue.numRequests(), 0);
}

void TestFtpServers::abortWhileTheServerWaits_data()
{
    // The row keeps the short name, but its value is the key of the unthrottled server, since a
    // rate limit would change how the server answers.
    QTest::addColumn<QString>("server");
    for (const char* s : {"vsftpd", "pure-ftpd", "proftpd"})
        QTest::newRow(s) << QString(s) + ", unthrottled";
}

// The client stops reading, so the server is stuck sending when ABOR
// comes; whatever it answers, the next retrieval on the same connection
// runs at once instead of waiting for a reply that never comes.
void TestFtpServers::abortWhileTheServerWaits()
{
    SERVER_ADDRESS(address);
    QFtp ftp;
    // Longer than the waits below, so that a retrieval stuck on a missing reply fails the test and
    // is not rescued by the time-out.
    ftp.setInactivityTimeout(30000);
    QByteArray data;
    bool reading = false;
    connect(&ftp, &QFtp::readyRead, this, [&] {
        if (reading)
            data += ftp.readAll();
    });
    QStringList finished;
    connect(&ftp, &QFtp::commandFinished, this,
        [&](int id, bool error) { finished << QStringLiteral("%1 %2").arg(id).arg(error ? "error" : "ok"); });
    // These calls only queue commands and return at once with an id; the client runs them in order
    // once the event loop does.
    ftp.connectToHost(address);
    ftp.login();
    ftp.cd("Data");
    const int g = ftp.get(m_huge);
    // A full buffer is the sign that the client has stopped taking data from the connection.
    QTRY_VERIFY_WITH_TIMEOUT(ftp.bytesAvailable() >= QFtp::MaxBufferedBytes, 20000);
    ftp.abort();
    // Reading has to be on again before the next retrieval delivers, or its data would stay in the
    // buffer and be missing from the comparison.
    reading = true;
    const int again = ftp.get(m_onDay[1]);
    const QString againOk = QStringLiteral("%1 ok").arg(again);
    const QString againFailed = QStringLiteral("%1 error").arg(again);
    // Waits for either outcome, so that a failure shows the client's error text at once.
    QTRY_VERIFY_WITH_TIMEOUT(finished.contains(againOk) || finished.contains(againFailed), 10000);
    QVERIFY2(finished.contains(againOk), qPrintable(ftp.errorString()));
    QVERIFY(finished.contains(QStringLiteral("%1 error").arg(g)));
    // Nothing was collected before the abort, so a single byte left over from the huge file would
    // make this differ.
    QVERIFY(data == m_tree->contents(m_onDay[1]));
    QCOMPARE(ftp.state(), QFtp::LoggedIn);
}

void TestFtpServers::abortAtAnyPoint_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("point");
    for (const char* s : {"vsftpd", "pure-ftpd", "proftpd"}) {
        for (const char* p : {"logging in", "listing", "mid-transfer, twice", "at the last byte", "after the transfer"})
            QTest::addRow("%s, %s", s, p) << QString(s) << QString(p);
    }
}

// Wherever a command is stopped, the replies still owed go to what they
// answer, and the next retrieval runs at once: none waits for a reply that
// went to another command or never comes.
void TestFtpServers::abortAtAnyPoint()
{
    // One command is chosen as the victim and stopped by a handler tied to the wanted moment;
    // afterwards a second retrieval shows whether the session is still in step.
    SERVER_ADDRESS(address);
    QFETCH(QString, point);
    QFtp ftp;
    ftp.setInactivityTimeout(30000);
    FtpSignalLog log(&ftp);
    ftp.connectToHost(address);
    const int login = ftp.login();
    // The id of the command to be stopped. The handlers compare with it because they stay
    // connected during the second retrieval, which must not be aborted.
    int aborted = login;
    if (point != "logging in") {
        ftp.cd("Data");
        aborted = point == "listing" ? ftp.list() : ftp.get(m_onDay[1]);
    }
    // The second abort comes right behind the first, before the server can have answered it.
    auto stop = [&] {
        ftp.abort();
        if (point == "mid-transfer, twice")
            ftp.abort();
    };
    if (point == "logging in") {
        // Queued, so that USER is out and its answer not yet in.
        connect(
            &ftp, &QFtp::commandStarted, this,
            [&](int id) {
                // The signal also comes for connecting, which has another id and is let through.
                if (id == login)
                    stop();
            },
            Qt::QueuedConnection);
    } else if (point == "listing") {
        // The signal comes once per entry and carries no id, so the running command is asked for.
        connect(&ftp, &QFtp::listInfo, this, [&] {
            if (ftp.currentId() == aborted)
                stop();
        });
    } else if (point == "after the transfer") {
        // By now the command is over, so the abort finds nothing of it to stop and its result has
        // to remain "ok".
        connect(&ftp, &QFtp::commandFinished, this, [&](int id) {
            if (id == aborted)
                stop();
        });
    } else {
        const bool last = point == "at the last byte";
        // last is copied because it is local to this block and the handler runs later; aborted and
        // stop live until the test ends. Without last, the first progress report triggers the
        // stop.
        connect(&ftp, &QFtp::dataTransferProgress, this, [&, last](qint64 done, qint64 total) {
            if (ftp.currentId() == aborted && (!last || done == total))
                stop();
        });
    }
    // The space at the end keeps id 3 from matching 30.
    const QString abortedLine = QStringLiteral("finished %1 ").arg(aborted);
    QVERIFY(QTest::qWaitFor([&] { return !log.lines.filter(abortedLine).isEmpty(); }, 10000));
    // Compared as a whole list: an abort, even a doubled one, may finish the command only once.
    QCOMPARE(
        log.lines.filter(abortedLine), QStringList(abortedLine + (point == "after the transfer" ? "ok" : "error")));

    log.data.clear();
    // A stopped login leaves no session to fetch from, so the client closes and logs in again. At
    // the other points the old connection is used further.
    if (point == "logging in") {
        ftp.close();
        ftp.connectToHost(address);
        ftp.login();
        ftp.cd("Data");
    }
    // Not the file that was stopped, so that data or replies left from the first transfer cannot
    // pass for the second.
    const int again = ftp.get(m_onDay[2]);
    const QString againLine = QStringLiteral("finished %1 ").arg(again);
    QVERIFY(QTest::qWaitFor([&] { return !log.lines.filter(againLine).isEmpty(); }, 10000));
    QVERIFY2(log.lines.contains(againLine + "ok"), qPrintable(log.errors.join("; ")));
    QVERIFY(log.data == m_tree->contents(m_onDay[2]));
    // A successful retrieval is not enough: a reply still awaited here would be matched to the
    // wrong command later.
    QVERIFY(!ftp.repliesOwed());
    QCOMPARE(ftp.state(), QFtp::LoggedIn);
}

// Runs with a QCoreApplication, which gives the sockets and timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestFtpServers)
#include "tst_ftpservers.moc"
