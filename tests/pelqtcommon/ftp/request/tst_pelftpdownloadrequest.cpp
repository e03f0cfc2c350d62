// SPDX-License-Identifier: MIT
// One remote file fetched by a download request from a simulated recorder.

#include "pelftpdownloadrequest.h"
#include "recordingtree.h"
#include "vsftpdserver.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QtTest>

// Everything a request reports, in order.
struct RequestLog
{
    // The lambdas capture this and have no context object, so a log must stay where it was built,
    // neither copied nor moved, for as long as the request can still emit.
    explicit RequestLog(PelFtpDownloadRequest* r)
        : request(r)
    {
        QObject::connect(r, &PelFtpDownloadRequest::complete, [this](int32_t id, bool error) {
            ids << id;
            lines << QStringLiteral("complete %1").arg(error ? "error" : "ok");
        });
        QObject::connect(r, &PelFtpDownloadRequest::failed, [this](int32_t id, const QString& text) {
            ids << id;
            lines << QStringLiteral("failed");
            failures << text;
        });
        // States and progress stay out of lines, so that a test can compare lines with the exact
        // list of outcomes.
        QObject::connect(r, &PelFtpDownloadRequest::newState, [this](int32_t id, int state) {
            ids << id;
            states << state;
        });
        QObject::connect(r, &PelFtpDownloadRequest::progress, [this](int32_t id, int64_t done, int64_t total) {
            ids << id;
            lastProgress = {done, total};
        });
        // The signal carries no bytes, so they are taken from the request's client; data grows by
        // whatever is buffered at each signal.
        QObject::connect(r, &PelFtpDownloadRequest::readyRead, [this] { data += request->ftp()->readAll(); });
    }
    // The filter matches substrings: "complete ok" and "complete error" both count, "failed" does
    // not.
    int completes() const { return lines.filter(QStringLiteral("complete")).size(); }

    PelFtpDownloadRequest* request;
    QStringList lines;
    QStringList failures;
    QList<int> states;
    QList<int32_t> ids;
    // Starts as {0, 0}, so a first value above zero means that progress was really reported.
    QPair<int64_t, int64_t> lastProgress;
    QByteArray data;
};

// The servers and the recordings are set up once in initTestCase and shared by the tests. Each
// test builds its own request and, where it looks at signals, attaches a RequestLog before
// starting, so that no early signal is lost.
class TestPelFtpDownloadRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void idsAndEquality();
    void names_data();
    void names();
    void percentDownloaded();
    void successfulRetrieval();
    void cancelDuringTransfer();
    void missingFile();
    void failureBeforeRetrieval_data();
    void failureBeforeRetrieval();
    void hostFromAddressText();

private:
    // A request is given just an address here, no port, so the two servers have to differ by
    // address.
    PelNetHostInfo host(const VsftpdServer& s) const
    {
        return PelNetHostInfo(QHostAddress(s.address()).toIPv4Address());
    }

    // Declared first and so destroyed last: the directory outlives the servers that serve it.
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingTree> m_tree;
    VsftpdServer m_server;
    VsftpdServer m_slow;
    QString m_small, m_big;
};

void TestPelFtpDownloadRequest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree.reset(new RecordingTree(m_dir.path()));
    const QDateTime t(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    m_small = m_tree->addRecording(QStringLiteral("HYD1234"), t, 50000);
    // About ten times the maxRate of the slow server (2097152 against 204800), which leaves time
    // to cancel while the file is still on its way.
    m_big = m_tree->addRecording(QStringLiteral("HYD1234"), t.addSecs(600), 2 * 1024 * 1024);
    QVERIFY2(m_server.start(m_dir.path(), VsftpdServer::recorderAddress(1)), qPrintable(m_server.errorString()));
    VsftpdServer::Options slow;
    slow.maxRate = 200 * 1024;
    // The port is spelled out only to reach the options behind it. Both servers serve the same
    // directory.
    QVERIFY2(m_slow.start(m_dir.path(), VsftpdServer::recorderAddress(2), 21, slow), qPrintable(m_slow.errorString()));
}

void TestPelFtpDownloadRequest::idsAndEquality()
{
    // Equal arguments do not make equal requests. The ids must follow each other without a gap, so
    // no other request may be created in between: if a gets 7, b gets 8, the drawn id is 9 and c
    // gets 10.
    PelFtpDownloadRequest a(PelNetHostInfo(), "a.wav", "Data", "/tmp", "");
    PelFtpDownloadRequest b(PelNetHostInfo(), "a.wav", "Data", "/tmp", "");
    QCOMPARE(b.requestId(), a.requestId() + 1);
    QVERIFY(a == a);
    QVERIFY(!(a == b));
    QVERIFY(a != b);
    // getNextId draws from the same counter.
    const int32_t drawn = PelFtpDownloadRequest::getNextId();
    QCOMPARE(drawn, b.requestId() + 1);
    PelFtpDownloadRequest c(PelNetHostInfo(), "a.wav", "Data", "/tmp", "");
    QCOMPARE(c.requestId(), drawn + 1);
}

void TestPelFtpDownloadRequest::names_data()
{
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedPath");
    QTest::newRow("empty takes the remote name") << ""
                                                 << "HYD1_20200101_000000.wav"
                                                 << "/data/in/HYD1_20200101_000000.wav";
    QTest::newRow("given") << "f.wav"
                           << "f.wav"
                           << "/data/in/f.wav";
}

void TestPelFtpDownloadRequest::names()
{
    QFETCH(QString, localName);
    PelFtpDownloadRequest r(PelNetHostInfo(0x0A000001), "HYD1_20200101_000000.wav", "Data", "/data/in", localName);
    QCOMPARE(r.remoteName(), QStringLiteral("HYD1_20200101_000000.wav"));
    QCOMPARE(r.remoteDir(), QStringLiteral("Data"));
    QCOMPARE(r.localDir(), QStringLiteral("/data/in"));
    // QTEST compares with the named column of the current row, so expectedName and expectedPath
    // need no QFETCH.
    QTEST(r.localName(), "expectedName");
    QTEST(r.localPath(), "expectedPath");
    QCOMPARE(r.ftp()->hostInfo().ipAddress().toInt(), 0x0A000001u);
    QCOMPARE(r.ftp()->port(), quint16(21));
}

void TestPelFtpDownloadRequest::percentDownloaded()
{
    // Nothing is connected here. The progress handler is called directly, which makes the figures
    // exact: 512 of 2048 is 25 percent, and 2047 of 2048 is 99.95, reported as 99.
    PelFtpDownloadRequest r(PelNetHostInfo(), "a.wav", "Data", "/tmp", "");
    QCOMPARE(r.percentDownloaded(), 0);
    RequestLog log(&r);
    r.handleDownloadProgress(512, 2048);
    QCOMPARE(r.percentDownloaded(), 25);
    // One id in the list shows that one progress call emits a single logged signal.
    QCOMPARE(log.ids, QList<int32_t> {r.requestId()});
    QCOMPARE(log.lastProgress, qMakePair(int64_t(512), int64_t(2048)));
    r.handleDownloadProgress(2047, 2048);
    QCOMPARE(r.percentDownloaded(), 99); // truncated, not rounded
    // A total of zero must give 0 percent and not a division by zero, even though 100 bytes have
    // arrived.
    r.handleDownloadProgress(100, 0); // size unknown
    QCOMPARE(r.percentDownloaded(), 0);
}

void TestPelFtpDownloadRequest::successfulRetrieval()
{
    PelFtpDownloadRequest r(host(m_server), m_small, "Data", m_dir.path(), "");
    RequestLog log(&r);
    QList<int> ftpStates;
    // Recorded straight from the client, independently of the request, to have something to hold
    // newState against.
    connect(r.ftp(), &QFtp::stateChanged, this, [&](int s) { ftpStates << s; });
    r.startDownload();
    QTRY_COMPARE_WITH_TIMEOUT(log.completes(), 1, 10000);
    // The whole list is compared, so a stray "failed" would be noticed too.
    QCOMPARE(log.lines, QStringList {"complete ok"});
    QCOMPARE(log.data, m_tree->contents(m_small));
    QCOMPARE(r.percentDownloaded(), 100);
    const int64_t size = m_tree->contents(m_small).size();
    QCOMPARE(log.lastProgress, qMakePair(size, size));
    // newState: the client's own state numbers, with the request's id.
    QTRY_VERIFY(!ftpStates.isEmpty() && ftpStates.last() == QFtp::Unconnected);
    QCOMPARE(log.states, ftpStates);
    // Each state is passed once and in order, ending in 0, which is QFtp::Unconnected. The
    // completion can come before the connection is closed, hence the wait for that state first.
    QCOMPARE(log.states, (QList<int> {1, 2, 3, 4, 5, 0}));
    for (int32_t id : log.ids)
        QCOMPARE(id, r.requestId());
    // Leaves time for a second completion to show up, which the count would then reveal.
    QTest::qWait(200);
    QCOMPARE(log.completes(), 1);
}

void TestPelFtpDownloadRequest::cancelDuringTransfer()
{
    PelFtpDownloadRequest r(host(m_slow), m_big, "Data", m_dir.path(), "");
    RequestLog log(&r);
    r.startDownload();
    // Cancelling before any byte has arrived would test something else.
    QTRY_VERIFY_WITH_TIMEOUT(log.lastProgress.first > 0, 10000);
    r.cancel();
    // Checked without running the event loop: cancel reports the completion before it returns, and
    // as "ok", not as an error.
    QCOMPARE(log.lines, QStringList {"complete ok"});
    QCOMPARE(r.currentCommand(), 0);
    // The aborted retrieval ends later; it adds nothing.
    QTRY_VERIFY(r.ftp()->currentCommand() == QFtp::None);
    QTest::qWait(500);
    QCOMPARE(log.lines, QStringList {"complete ok"});
    // Less than the full size proves that the transfer was really cut short.
    QVERIFY(log.data.size() < 2 * 1024 * 1024);
}

void TestPelFtpDownloadRequest::missingFile()
{
    PelFtpDownloadRequest r(host(m_server), "HYD1234_20990101_000000.wav", "Data", m_dir.path(), "");
    RequestLog log(&r);
    r.startDownload();
    QTRY_COMPARE_WITH_TIMEOUT(log.completes(), 1, 10000);
    // The order matters: the reason comes first, then the completion that ends the request.
    QCOMPARE(log.lines, (QStringList {"failed", "complete error"}));
    QVERIFY2(log.failures.first().startsWith("Downloading file failed"), qPrintable(log.failures.first()));
    // The text is the client's own, and it is still there after the request has completed.
    QCOMPARE(log.failures.first(), r.ftp()->errorString());
    QVERIFY(log.data.isEmpty());
}

void TestPelFtpDownloadRequest::failureBeforeRetrieval_data()
{
    QTest::addColumn<bool>("refusedConnection");
    QTest::addColumn<bool>("doneConnected");
    QTest::newRow("missing directory, done not connected") << false << false;
    QTest::newRow("missing directory, done connected") << false << true;
    QTest::newRow("no server, done connected") << true << true;
}

// A failure before the retrieval drops it: only handleDone, when connected,
// reports anything.
void TestPelFtpDownloadRequest::failureBeforeRetrieval()
{
    QFETCH(bool, refusedConnection);
    QFETCH(bool, doneConnected);
    const PelNetHostInfo where = refusedConnection ? PelNetHostInfo(0x7F000001) : host(m_server);
    PelFtpDownloadRequest r(where, m_small, refusedConnection ? "Data" : "Nowhere", m_dir.path(), "");
    RequestLog log(&r);
    // The rows without this connection expect silence, so a user of the request who wants to hear
    // of such failures has to make it.
    if (doneConnected)
        connect(r.ftp(), &QFtp::done, &r, &PelFtpDownloadRequest::handleDone);
    // Created before the start, so that a quick failure cannot slip past the wait.
    QSignalSpy done(r.ftp(), &QFtp::done);
    r.startDownload();
    QVERIFY(done.wait(10000));
    // Gives an unexpected report time to arrive before the log is declared empty.
    QTest::qWait(100);
    if (doneConnected) {
        QCOMPARE(log.lines, (QStringList {"failed", "complete error"}));
        QVERIFY2(
            log.failures.first().startsWith(refusedConnection ? "Connection refused" : "Changing directory failed"),
            qPrintable(log.failures.first()));
    } else {
        QVERIFY(log.lines.isEmpty());
    }
}

void TestPelFtpDownloadRequest::hostFromAddressText()
{
    PelFtp ftp(QStringLiteral("192.168.1.10"));
    // 192, 168, 1 and 10 are C0, A8, 01 and 0A in hex. An address given as text brings no subnet
    // mask, so that stays 0.
    QCOMPARE(ftp.hostInfo().ipAddress().toInt(), 0xC0A8010Au);
    QCOMPARE(ftp.hostInfo().subnetMask().toInt(), 0u);
    QCOMPARE(ftp.address(), QStringLiteral("192.168.1.10"));
    PelFtp bad(QStringLiteral("not an address"));
    // Text that cannot be parsed gives address 0 and no failure; setting a host afterwards makes
    // the client usable, and address() follows it.
    QCOMPARE(bad.hostInfo().ipAddress().toInt(), 0u);
    bad.setHostInfo(PelNetHostInfo(0x0A000002));
    QCOMPARE(bad.address(), QStringLiteral("10.0.0.2"));
}

QTEST_GUILESS_MAIN(TestPelFtpDownloadRequest)
#include "tst_pelftpdownloadrequest.moc"
