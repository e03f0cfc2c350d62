// SPDX-License-Identifier: MIT
// The download queue and its handlers, with real transfers from a
// simulated recorder whose server is slowed down so that downloads stay in
// progress while the test looks at them.

#include "fakeftpserver.h"
#include "pelftpdownloadhandler.h"
#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "recordingtree.h"
#include "smalltmpfs.h"
#include "vsftpdserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class TestPelFtpDownloadQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fiveRequestsThreeAtATime();
    void pauseAndResumeWhereItStopped();
    void pauseAndResumeWhateverAbortDoes_data();
    void pauseAndResumeWhateverAbortDoes();
    void cancelAll_data();
    void cancelAll();
    void cancelThroughTheRequest_data();
    void cancelThroughTheRequest();
    void removeOnlyPending();
    void lowerLimitStopsNothing();
    void positionsOutOfRange();
    void unsafeNamesWriteNothing_data();
    void unsafeNamesWriteNothing();
    void unwritableFolder_data();
    void unwritableFolder();
    void failedWrite_data();
    void failedWrite();
    void existingFileReplacedOnlyByAWholeOne_data();
    void existingFileReplacedOnlyByAWholeOne();
    void partialContinuedNeverShortened_data();
    void partialContinuedNeverShortened();
    void failureBeforeRetrievalFreesItsPlace_data();
    void failureBeforeRetrievalFreesItsPlace();
    void sessionsHandedOn_data();
    void sessionsHandedOn();

private:
    // n requests for the first n recordings into m_out, created and owned here.
    void makeRequests(int n, const VsftpdServer& server);
    PelFtpDownloadRequest* addRequest(
        const QString& remote, const QString& localDir, const QString& localName, const VsftpdServer& server);
    // Ids completed and how: "3 ok", "4 error"; filled for every request made.
    QStringList completions() const { return m_completions; }
    // What request i wrote so far: its file, or while it runs its working
    // file beside it.
    qint64 writtenSize(int i) const;
    bool startWithThreeRetrieving(PelFtpDownloadQueue& queue);
    // Every entry of a folder, hidden ones too.
    static QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    bool sameAsRemote(int i) const;
    static bool sameFile(const PelFtpDownloadRequest* r, const RecordingTree& tree);

    // Members are destroyed in reverse order, so the servers declared below go before the folder
    // they serve.
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingTree> m_tree;
    VsftpdServer m_slow;
    VsftpdServer m_fast;
    QStringList m_recordings;
    std::unique_ptr<QTemporaryDir> m_out;
    // Holding pointers keeps a request's address valid for the queue and the tests while the
    // vector grows.
    std::vector<std::unique_ptr<PelFtpDownloadRequest>> m_reqs;
    QStringList m_completions;
    QStringList m_failures;
};

// Recording i has (i + 1) times this size, so that they finish one by one.
static const qint64 kRecordingBytes = 200 * 1024;

void TestPelFtpDownloadQueue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree.reset(new RecordingTree(m_dir.path()));
    const QDateTime t(QDate(2020, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 5; ++i)
        m_recordings << m_tree->addRecording(QStringLiteral("HYD0042"), t.addSecs(600 * i), kRecordingBytes * (i + 1));
    VsftpdServer::Options slow;
    slow.maxRate = 150 * 1024;
    QVERIFY2(m_slow.start(m_dir.path(), VsftpdServer::recorderAddress(1), 21, slow), qPrintable(m_slow.errorString()));
    QVERIFY2(m_fast.start(m_dir.path(), VsftpdServer::recorderAddress(2)), qPrintable(m_fast.errorString()));
}

void TestPelFtpDownloadQueue::init()
{
    // A new folder for each test and each data row, so a listing of it shows just what that run
    // wrote.
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_out->isValid());
    m_completions.clear();
    m_failures.clear();
}

void TestPelFtpDownloadQueue::cleanup()
{
    // Runs after a failed check too, when the test function has returned early and its queue is
    // already gone.
    m_reqs.clear();
}

PelFtpDownloadRequest* TestPelFtpDownloadQueue::addRequest(
    const QString& remote, const QString& localDir, const QString& localName, const VsftpdServer& server)
{
    const PelNetHostInfo host(QHostAddress(server.address()).toIPv4Address());
    m_reqs.emplace_back(new PelFtpDownloadRequest(host, remote, "Data", localDir, localName));
    PelFtpDownloadRequest* r = m_reqs.back().get();
    connect(r, &PelFtpDownloadRequest::complete, this, [this](int32_t id, bool error) {
        m_completions << QStringLiteral("%1 %2").arg(id).arg(error ? "error" : "ok");
    });
    connect(r, &PelFtpDownloadRequest::failed, this,
        [this](int32_t id, const QString& text) { m_failures << QStringLiteral("%1 %2").arg(id).arg(text); });
    return r;
}

void TestPelFtpDownloadQueue::makeRequests(int n, const VsftpdServer& server)
{
    for (int i = 0; i < n; ++i)
        addRequest(m_recordings[i], m_out->path(), QString(), server);
}

qint64 TestPelFtpDownloadQueue::writtenSize(int i) const
{
    const PelFtpDownloadRequest* r = m_reqs[i].get();
    if (QFileInfo::exists(r->localPath()))
        return QFileInfo(r->localPath()).size();
    const QStringList working =
        QDir(r->localDir()).entryList({"." + r->localName() + ".*.part"}, QDir::Files | QDir::Hidden);
    return working.size() == 1 ? QFileInfo(r->localDir() + "/" + working.first()).size() : 0;
}

// Every request queued and started, and the first three retrieving, so that
// a pause or a cancel meets three transfers under way.
bool TestPelFtpDownloadQueue::startWithThreeRetrieving(PelFtpDownloadQueue& queue)
{
    for (auto& r : m_reqs)
        queue.enqueue(r.get());
    queue.startQueuedRequests();
    // False after 10 s. Bytes on disk prove that the retrieval itself has begun, which being in
    // progress alone does not.
    return QTest::qWaitFor([this] { return writtenSize(0) > 0 && writtenSize(1) > 0 && writtenSize(2) > 0; }, 10000);
}

bool TestPelFtpDownloadQueue::sameAsRemote(int i) const
{
    return sameFile(m_reqs[i].get(), *m_tree);
}

bool TestPelFtpDownloadQueue::sameFile(const PelFtpDownloadRequest* r, const RecordingTree& tree)
{
    QFile f(r->localPath());
    return f.open(QIODevice::ReadOnly) && f.readAll() == tree.contents(r->remoteName());
}

void TestPelFtpDownloadQueue::fiveRequestsThreeAtATime()
{
    makeRequests(5, m_slow);
    PelFtpDownloadQueue queue;
    QSignalSpy queued(&queue, &PelFtpDownloadQueue::requestQueued);
    for (auto& r : m_reqs)
        queue.enqueue(r.get());
    QCOMPARE(queued.size(), 5);
    QCOMPARE(queued[4][0].toInt(), m_reqs[4]->requestId());
    QCOMPARE(queue.numInProgress(), 0); // enqueueing starts nothing
    QVERIFY(!queue.isRunning());

    queue.startQueuedRequests();
    QVERIFY(queue.isRunning());
    QCOMPARE(queue.numRequests(), 5);
    QCOMPARE(queue.numInProgress(), 3);
    QCOMPARE(queue.numPending(), 2);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(queue.positionOf(m_reqs[i]->requestId()), i);
        QCOMPARE(queue.requestAtPos(i), m_reqs[i].get());
        QCOMPARE(queue.requestById(m_reqs[i]->requestId()), m_reqs[i].get());
        QCOMPARE(queue.isInProgress(m_reqs[i]->requestId()), i < 3);
    }

    // One finishes: it leaves, and nothing new starts by itself.
    QList<int> countsAtFirst;
    connect(&queue, &PelFtpDownloadQueue::downloadComplete, this, [&] {
        if (countsAtFirst.isEmpty())
            countsAtFirst << queue.numInProgress() << queue.numPending();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!m_completions.isEmpty(), 30000);
    QCOMPARE(m_completions.first(), QStringLiteral("%1 ok").arg(m_reqs[0]->requestId()));
    QCOMPARE(countsAtFirst, (QList<int> {2, 2}));
    QTest::qWait(300);
    QCOMPARE(queue.numInProgress(), 2);
    QCOMPARE(queue.numPending(), 2);
    QVERIFY(!QFileInfo::exists(m_reqs[3]->localPath()));
    // Once the finished one's session has ended.
    queue.startQueuedRequests();
    QTRY_COMPARE(queue.numPending(), 1);
    QCOMPARE(queue.requestAtPos(queue.numInProgress() - 1), m_reqs[3].get());

    // Everything arrives whole, once the last is started too.
    QTRY_VERIFY_WITH_TIMEOUT(queue.numInProgress() < 3, 30000);
    queue.startQueuedRequests();
    QTRY_COMPARE(queue.numPending(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 5, 60000);
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join("; ")));
    QCOMPARE(queue.numRequests(), 0);
    for (int i = 0; i < 5; ++i)
        QVERIFY2(sameAsRemote(i), qPrintable(m_reqs[i]->localPath()));
}

void TestPelFtpDownloadQueue::pauseAndResumeWhereItStopped()
{
    makeRequests(4, m_slow);
    PelFtpDownloadQueue queue;
    for (auto& r : m_reqs)
        queue.enqueue(r.get());
    queue.startQueuedRequests();
    QTRY_VERIFY_WITH_TIMEOUT(writtenSize(0) > 0 && writtenSize(1) > 0 && writtenSize(2) > 0, 10000);

    queue.pause();
    QVERIFY(!queue.isRunning());
    QCOMPARE(queue.numInProgress(), 3); // the handlers stay
    // The aborted retrievals report failures, which the paused queue ignores.
    QTRY_COMPARE(m_failures.size(), 3);
    QCOMPARE(queue.numInProgress(), 3);
    const qint64 sizes[3] = {writtenSize(0), writtenSize(1), writtenSize(2)};
    QTest::qWait(700);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(writtenSize(i), sizes[i]); // nothing written while paused
    QVERIFY(sizes[0] < kRecordingBytes);
    QCOMPARE(m_completions.filter(" error").size(), 3);
    QCOMPARE(m_completions.size(), 3);

    // Resuming continues each where it stopped (the server restarts the
    // file there) and fills a free place.
    m_failures.clear();
    m_completions.clear();
    qint64 firstAfterResume = -1;
    connect(m_reqs[0].get(), &PelFtpDownloadRequest::progress, this, [&](int32_t, int64_t done, int64_t) {
        if (firstAfterResume < 0)
            firstAfterResume = done;
    });
    queue.setMaxDownloads(4);
    queue.startQueuedRequests();
    QCOMPARE(queue.numInProgress(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 4, 60000);
    QVERIFY2(firstAfterResume > sizes[0], qPrintable(QString::number(firstAfterResume)));
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join("; ")));
    for (int i = 0; i < 4; ++i)
        QVERIFY2(sameAsRemote(i), qPrintable(m_reqs[i]->localPath()));
    QCOMPARE(queue.numRequests(), 0);
}

void TestPelFtpDownloadQueue::pauseAndResumeWhateverAbortDoes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pauseMs");
    const struct
    {
        const char* name;
        FakeFtpServer::AborMode mode;
    } modes[] = {
        {"426 then 226", FakeFtpServer::AborTwoReplies},
        {"a single 226", FakeFtpServer::AborOneReply},
        {"hang-up", FakeFtpServer::AborHangUp},
    };
    for (const auto& m : modes) {
        QTest::addRow("%s, resumed at once", m.name) << int(m.mode) << 0;
        QTest::addRow("%s, resumed later", m.name) << int(m.mode) << 400;
    }
}

// However the server answers ABOR, and however soon the resume follows the
// pause, the download starts again and arrives whole, without waiting for
// a time-out; the aborted retrieval's end does not touch the new one.
void TestPelFtpDownloadQueue::pauseAndResumeWhateverAbortDoes()
{
    QFETCH(int, mode);
    QFETCH(int, pauseMs);
    FakeFtpServer server;
    QVERIFY(server.listen());
    server.aborMode = FakeFtpServer::AborMode(mode);
    server.retrMode = FakeFtpServer::RetrPaced;
    server.paceBytes = 8 * 1024;
    const QByteArray body = RecordingTree::wavBytes(1024 * 1024, 7);
    server.files.insert(QStringLiteral("HYD1_20200101_000000.wav"), body);
    m_reqs.emplace_back(
        new PelFtpDownloadRequest(PelNetHostInfo(0x7F000001), "HYD1_20200101_000000.wav", "Data", m_out->path(), ""));
    PelFtpDownloadRequest* r = m_reqs.back().get();
    r->ftp()->setPort(server.port());
    QStringList lines;
    connect(r, &PelFtpDownloadRequest::complete, this, [&](int32_t, bool error) { lines << (error ? "error" : "ok"); });
    connect(r, &PelFtpDownloadRequest::failed, this, [&](int32_t, const QString& text) { lines << text; });
    PelFtpDownloadQueue queue;
    queue.enqueue(r);
    queue.startQueuedRequests();
    QTRY_VERIFY_WITH_TIMEOUT(r->bytesDone() > 0, 10000);
    queue.pause();
    if (pauseMs)
        QTest::qWait(pauseMs);
    lines.clear();
    queue.startQueuedRequests();
    QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), 15000);
    QCOMPARE(lines, QStringList {"ok"});
    QCOMPARE(server.commands.filter("RETR").size(), 2);
    QFile f(r->localPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == body);
    QCOMPARE(queue.numRequests(), 0);
}

void TestPelFtpDownloadQueue::cancelAll_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("running") << false;
    QTest::newRow("paused") << true;
}

// Cancelled means gone, whatever the queue was doing: neither a resume nor
// a start brings back a download that was in progress or one that waited,
// and a request queued afterwards runs alone.
void TestPelFtpDownloadQueue::cancelAll()
{
    QFETCH(bool, paused);
    makeRequests(5, m_slow);
    PelFtpDownloadQueue queue;
    QSignalSpy removed(&queue, &PelFtpDownloadQueue::requestRemoved);
    QVERIFY(startWithThreeRetrieving(queue));
    if (paused) {
        queue.pause();
        QTRY_COMPARE(m_failures.size(), 3); // the aborted retrievals
        m_failures.clear();
        m_completions.clear();
    }

    queue.cancelAll();
    QStringList expected;
    for (auto& r : m_reqs)
        expected << QStringLiteral("%1 ok").arg(r->requestId());
    QCOMPARE(m_completions, expected);
    QCOMPARE(queue.numRequests(), 0);
    QCOMPARE(removed.size(), 2); // the two that waited
    QCOMPARE(removed[0][0].toInt(), m_reqs[3]->requestId());
    QCOMPARE(removed[1][0].toInt(), m_reqs[4]->requestId());
    QCOMPARE(queue.isRunning(), !paused);
    const qint64 size0 = writtenSize(0);

    // Resumed, or started again, with one new request.
    PelFtpDownloadRequest* later = addRequest(m_recordings[0], m_out->path(), "later.wav", m_fast);
    QSignalSpy started(&queue, &PelFtpDownloadQueue::downloadStarted);
    queue.enqueue(later);
    queue.startQueuedRequests();
    // Once the cancelled sessions have ended; from a fast server it may be
    // done by the time anyone looks.
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(started[0][0].toInt(), later->requestId());
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 6, 30000);
    QTest::qWait(300);
    QCOMPARE(m_completions, expected << QStringLiteral("%1 ok").arg(later->requestId()));
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join("; ")));
    QCOMPARE(writtenSize(0), size0);
    QCOMPARE(entries(m_out->path()), QStringList {"later.wav"}); // nothing left of the cancelled
    QCOMPARE(queue.numRequests(), 0);
}

void TestPelFtpDownloadQueue::cancelThroughTheRequest_data()
{
    // The same two rows, running and paused, apply here.
    cancelAll_data();
}

// A single request is cancelled through itself: in progress or waiting,
// with the queue running or paused, it leaves the queue and stays away.
void TestPelFtpDownloadQueue::cancelThroughTheRequest()
{
    QFETCH(bool, paused);
    makeRequests(5, m_slow);
    PelFtpDownloadQueue queue;
    QSignalSpy removed(&queue, &PelFtpDownloadQueue::requestRemoved);
    QVERIFY(startWithThreeRetrieving(queue));
    if (paused) {
        queue.pause();
        QTRY_COMPARE(m_failures.size(), 3);
    }
    m_failures.clear();
    m_completions.clear();

    m_reqs[0]->cancel();
    m_reqs[3]->cancel();
    QCOMPARE(queue.numInProgress(), 2);
    QCOMPARE(queue.numPending(), 1);
    QCOMPARE(queue.positionOf(m_reqs[0]->requestId()), -1);
    QCOMPARE(queue.positionOf(m_reqs[3]->requestId()), -1);
    QCOMPARE(queue.requestAtPos(2), m_reqs[4].get());
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0][0].toInt(), m_reqs[3]->requestId());

    queue.startQueuedRequests();
    QTRY_COMPARE(queue.numInProgress(), 3); // once the cancelled session has ended
    QVERIFY(!queue.isInProgress(m_reqs[0]->requestId()));
    QVERIFY(!queue.isInProgress(m_reqs[3]->requestId()));
    QVERIFY(queue.isInProgress(m_reqs[4]->requestId()));
    QTest::qWait(500);
    QCOMPARE(m_completions,
        (QStringList {
            QStringLiteral("%1 ok").arg(m_reqs[0]->requestId()), QStringLiteral("%1 ok").arg(m_reqs[3]->requestId())}));
    QCOMPARE(writtenSize(0), 0);
    QCOMPARE(writtenSize(3), 0);
    QVERIFY(m_failures.isEmpty());
    queue.cancelAll();
}

void TestPelFtpDownloadQueue::removeOnlyPending()
{
    makeRequests(5, m_slow);
    PelFtpDownloadQueue queue;
    for (auto& r : m_reqs)
        queue.enqueue(r.get());
    queue.startQueuedRequests();
    QSignalSpy removed(&queue, &PelFtpDownloadQueue::requestRemoved);

    // Removing applies to waiting requests; the id of one in progress is ignored without a signal.
    queue.remove(m_reqs[1]->requestId());
    QVERIFY(removed.isEmpty());
    QCOMPARE(queue.numInProgress(), 3);
    QCOMPARE(queue.numPending(), 2);

    queue.remove(m_reqs[3]->requestId());
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0][0].toInt(), m_reqs[3]->requestId());
    QCOMPARE(queue.numPending(), 1);
    QCOMPARE(queue.positionOf(m_reqs[3]->requestId()), -1);
    // The last request closes the gap and moves from position 4 to 3.
    QCOMPARE(queue.positionOf(m_reqs[4]->requestId()), 3);
    queue.cancel(m_reqs[4]->requestId()); // has no effect
    QCOMPARE(queue.numPending(), 1);
    queue.cancelAll();
}

void TestPelFtpDownloadQueue::lowerLimitStopsNothing()
{
    makeRequests(4, m_slow);
    PelFtpDownloadQueue queue;
    QCOMPARE(queue.maxDownloads(), 3);
    for (auto& r : m_reqs)
        queue.enqueue(r.get());
    queue.startQueuedRequests();
    queue.setMaxDownloads(1);
    QCOMPARE(queue.maxDownloads(), 1);
    QCOMPARE(queue.numInProgress(), 3);
    queue.startQueuedRequests();
    QCOMPARE(queue.numInProgress(), 3);
    QCOMPARE(queue.numPending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 3, 30000);
    QVERIFY(m_failures.isEmpty());
    queue.startQueuedRequests();
    QTRY_COMPARE(queue.numInProgress(), 1);
    queue.cancelAll();
}

void TestPelFtpDownloadQueue::positionsOutOfRange()
{
    makeRequests(2, m_slow);
    PelFtpDownloadQueue queue;
    for (auto& r : m_reqs)
        queue.enqueue(r.get());
    // The queue is not started, and positions count waiting requests as well. With two requests,
    // -1 and 2 lie just outside the range and 1 is the last valid position.
    QCOMPARE(queue.requestAtPos(-1), nullptr);
    QCOMPARE(queue.requestAtPos(queue.numRequests()), nullptr);
    QCOMPARE(queue.requestAtPos(1), m_reqs[1].get());
    QCOMPARE(queue.requestById(-7), nullptr);
    QCOMPARE(queue.positionOf(123456), -1);
    QVERIFY(!queue.isInProgress(m_reqs[0]->requestId()));
}

void TestPelFtpDownloadQueue::unsafeNamesWriteNothing_data()
{
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<QString>("localName");
    QTest::newRow("parent in the remote name") << "../escaped.wav"
                                               << "";
    QTest::newRow("deeper climb") << "sub/../../escaped.wav"
                                  << "";
    QTest::newRow("absolute remote name") << "/tmp/ftp-test-escaped.wav"
                                          << "";
    QTest::newRow("backslashes") << "..\\escaped.wav"
                                 << "";
    QTest::newRow("drive") << "C:escaped.wav"
                           << "";
    QTest::newRow("just the parent") << ".."
                                     << "";
    QTest::newRow("parent in the local name") << m_recordings.value(0) << "../escaped.wav";
    QTest::newRow("escape sequence") << "\x1b[2J\x1b]0;owned\x07.wav"
                                     << "";
    QTest::newRow("bell") << "HYD1_20200101_000000\x07.wav"
                          << "";
    QTest::newRow("carriage return") << "HYD1_20200101_000000.wav\rHYD2.wav"
                                     << "";
    QTest::newRow("delete") << "HYD1\x7f_20200101_000000.wav"
                            << "";
    QTest::newRow("C1 control") << QString::fromUtf8("HYD1\xc2\x9b_20200101_000000.wav") << "";
    QTest::newRow("control in the local name") << m_recordings.value(0) << "copy\x1b.wav";
}

// A name from the device must not put a download outside its folder: the
// request fails with a clear text and nothing is written anywhere.
void TestPelFtpDownloadQueue::unsafeNamesWriteNothing()
{
    QFETCH(QString, remoteName);
    QFETCH(QString, localName);
    QDir(m_out->path()).mkdir("in");
    const QString localDir = m_out->path() + "/in";
    PelFtpDownloadRequest* bad = addRequest(remoteName, localDir, localName, m_fast);
    PelFtpDownloadRequest* good = addRequest(m_recordings[0], localDir, QString(), m_fast);
    PelFtpDownloadQueue queue;
    queue.enqueue(bad);
    queue.enqueue(good);
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 2, 20000);
    QVERIFY(m_completions.contains(QStringLiteral("%1 error").arg(bad->requestId())));
    QVERIFY(m_completions.contains(QStringLiteral("%1 ok").arg(good->requestId())));
    QCOMPARE(m_failures.size(), 1);
    QVERIFY2(m_failures.first().contains("Refusing to store"), qPrintable(m_failures.first()));
    QCOMPARE(queue.numRequests(), 0);
    QCOMPARE(entries(localDir), QStringList {m_recordings[0]});
    QCOMPARE(entries(m_out->path()), QStringList {"in"});
    QVERIFY(!QFileInfo::exists("/tmp/ftp-test-escaped.wav"));
    QVERIFY(!QFileInfo::exists(localDir + "/C:escaped.wav"));
}

void TestPelFtpDownloadQueue::unwritableFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << "/nonexistent-ftp-test-folder/in";
    // The kernel accepts no new files here whoever runs the test, whereas a folder that is merely
    // read-only would still let root write.
    QTest::newRow("folder of the kernel") << "/proc/self";
}

// The handler reports the file it cannot open; the request fails with the
// reason and the queue goes on with the others.
void TestPelFtpDownloadQueue::unwritableFolder()
{
    QFETCH(QString, folder);
    PelFtpDownloadRequest* lost = addRequest(m_recordings[1], folder, QString(), m_fast);
    {
        // First the handler alone, without a queue. The spy is attached after the constructor has
        // returned and must still catch the signal, so the handler may not report the error from
        // within its constructor.
        PelFtpDownloadHandler handler(lost);
        QSignalSpy fileError(&handler, &PelFtpDownloadHandler::fileError);
        QVERIFY(fileError.wait(2000));
    }
    PelFtpDownloadRequest* bad = addRequest(m_recordings[1], folder, QString(), m_fast);
    PelFtpDownloadRequest* good = addRequest(m_recordings[2], m_out->path(), QString(), m_fast);
    PelFtpDownloadQueue queue;
    QSignalSpy errors(&queue, &PelFtpDownloadQueue::error);
    queue.enqueue(bad);
    queue.enqueue(good);
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 2, 20000);
    // Two ends for three requests: the handler used alone reported its file error but did not
    // complete its request. Within a queue the same error ends the request as failed.
    QVERIFY(m_completions.contains(QStringLiteral("%1 error").arg(bad->requestId())));
    QVERIFY(m_completions.contains(QStringLiteral("%1 ok").arg(good->requestId())));
    QCOMPARE(m_failures.size(), 1);
    QVERIFY2(m_failures.first().contains("Cannot open \"" + folder + "/"), qPrintable(m_failures.first()));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(queue.numRequests(), 0);
    QVERIFY(sameAsRemote(2));
}

// The disk refuses the data in the middle: the failure is reported, not a
// completion.
void TestPelFtpDownloadQueue::failedWrite_data()
{
    QTest::addColumn<bool>("device");
    QTest::newRow("full disk") << false;
    QTest::newRow("a device at the name") << true;
}

// A disk that fills up is named by the system's words and the final path,
// not the working file's; a device at the final name is refused before a
// byte is fetched, and nothing is written into it.
void TestPelFtpDownloadQueue::failedWrite()
{
    QFETCH(bool, device);
    SmallTmpfs disk(64);
    if (!device && !disk.ok())
        QSKIP(qPrintable(disk.error()));
    PelFtpDownloadRequest* r = device ? addRequest(m_recordings[0], "/dev", "full", m_fast)
                                      : addRequest(m_recordings[0], disk.path(), QString(), m_fast);
    PelFtpDownloadQueue queue;
    queue.enqueue(r);
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 1, 20000);
    QCOMPARE(m_completions.first(), QStringLiteral("%1 error").arg(r->requestId()));
    QCOMPARE(m_failures.size(), 1);
    const QString expected = device
        ? QStringLiteral("Not replacing \"/dev/full\": it is not a regular file")
        : QStringLiteral("Writing \"%1\" failed: %2").arg(r->localPath(), QString::fromLocal8Bit(strerror(ENOSPC)));
    QVERIFY2(m_failures.first().endsWith(expected), qPrintable(m_failures.first()));
    QCOMPARE(queue.numRequests(), 0);
    if (!device) {
        QCOMPARE(entries(disk.path()), QStringList()); // the working file is gone
    } else {
        QCOMPARE(r->bytesDone(), 0);
        QCOMPARE(QDir("/dev").entryList({".full.*"}, QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }
    QTRY_COMPARE(queue.numClosing(), 0);
    QCOMPARE(m_completions.size(), 1);
}

namespace {
enum Fault
{
    NoFault,
    NobodyListening,
    MissingOnServer,
    Dropped,
    ShortNoSize,
    Longer,
    Cancelled
};
}

void TestPelFtpDownloadQueue::existingFileReplacedOnlyByAWholeOne_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("keepPartial");
    QTest::addColumn<QString>("failure"); // part of the failure text; empty = success
    QTest::addColumn<bool>("replaced");
    QTest::newRow("whole") << int(NoFault) << true << false << "" << true;
    QTest::newRow("whole, not replacing") << int(NoFault) << false << false << "the file exists" << false;
    QTest::newRow("nobody listening") << int(NobodyListening) << true << false << "Connection refused" << false;
    QTest::newRow("missing on the server")
        << int(MissingOnServer) << true << false << "Downloading file failed" << false;
    QTest::newRow("connection dropped") << int(Dropped) << true << false << "Downloading file failed" << false;
    QTest::newRow("connection dropped, partial kept")
        << int(Dropped) << true << true << "Downloading file failed" << false;
    QTest::newRow("short, no SIZE, size listed") << int(ShortNoSize) << true << false << "Transfer incomplete" << false;
    QTest::newRow("longer than announced") << int(Longer) << true << false << "Transfer longer than announced" << false;
    QTest::newRow("cancelled") << int(Cancelled) << true << false << "" << false;
    QTest::newRow("cancelled, partial kept") << int(Cancelled) << true << true << "" << false;
}

// A file the user already has under the final name stays as it is until a
// whole download replaces it; the working file is gone afterwards, or kept
// as ".partial" when asked.
void TestPelFtpDownloadQueue::existingFileReplacedOnlyByAWholeOne()
{
    QFETCH(int, fault);
    QFETCH(bool, replace);
    QFETCH(bool, keepPartial);
    QFETCH(QString, failure);
    QFETCH(bool, replaced);
    const QString name = fault == MissingOnServer ? "HYD1_20990101_000000.wav" : "HYD1_20200101_000000.wav";
    const QByteArray remote = RecordingTree::wavBytes(300000, 3);
    const QByteArray mine = RecordingTree::wavBytes(1000000, 4);
    FakeFtpServer server;
    QVERIFY(server.listen());
    server.files.insert("HYD1_20200101_000000.wav", remote);
    quint16 port = server.port();
    if (fault == NobodyListening) {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    } else if (fault == Dropped) {
        server.retrMode = FakeFtpServer::RetrDropThen426;
        server.dropAfter = 100000;
    } else if (fault == ShortNoSize) {
        server.announceSize = false;
        server.serveBytes = 150000;
    } else if (fault == Longer) {
        server.serveBytes = 400000;
    } else if (fault == Cancelled) {
        server.retrMode = FakeFtpServer::RetrPaced;
        server.paceBytes = 4096;
    }
    {
        QFile f(m_out->path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mine);
    }
    PelFtpDownloadRequest* r = addRequest(name, m_out->path(), QString(), m_fast);
    r->ftp()->setHostInfo(PelNetHostInfo(0x7F000001));
    r->ftp()->setPort(port);
    r->setExpectedSize(remote.size());
    r->setReplaceExisting(replace);
    r->setKeepPartial(keepPartial);
    auto local = [&] {
        QFile f(r->localPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    PelFtpDownloadQueue queue;
    queue.enqueue(r);
    queue.startQueuedRequests();
    if (fault == Cancelled) {
        QTRY_VERIFY_WITH_TIMEOUT(r->bytesDone() > 0, 10000);
        QVERIFY(local() == mine); // untouched while the download runs
        queue.cancelAll();
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 1, 10000);
    const bool failing = !failure.isEmpty();
    QCOMPARE(m_completions.first(), QStringLiteral("%1 %2").arg(r->requestId()).arg(failing ? "error" : "ok"));
    QCOMPARE(m_failures.size(), failing ? 1 : 0);
    if (failing)
        QVERIFY2(m_failures.first().contains(failure), qPrintable(m_failures.first()));
    QVERIFY(local() == (replaced ? remote : mine));
    QStringList expected {name};
    if (keepPartial) {
        expected << name + ".partial";
        QFile partial(r->localPath() + ".partial");
        QVERIFY(partial.open(QIODevice::ReadOnly));
        const QByteArray bytes = partial.readAll();
        QVERIFY(!bytes.isEmpty() && remote.startsWith(bytes));
    }
    QCOMPARE(entries(m_out->path()), expected);
}

void TestPelFtpDownloadQueue::partialContinuedNeverShortened_data()
{
    QTest::addColumn<bool>("realServer"); // vsftpd takes REST, the small server refuses it
    QTest::addColumn<int>("partialBytes");
    QTest::addColumn<qint64>("cutAfter"); // the small server cuts the transfer; 0 = whole
    QTest::addColumn<bool>("whole");
    QTest::addColumn<qint64>("resumedAt");
    QTest::newRow("continued where it stopped") << true << 100000 << qint64(0) << true << qint64(100000);
    QTest::newRow("restart refused, the file comes whole") << false << 100000 << qint64(0) << true << qint64(0);
    QTest::newRow("restart refused, cut shorter than the partial")
        << false << 100000 << qint64(50000) << false << qint64(0);
    QTest::newRow("partial longer than the file")
        << true << int(kRecordingBytes + 5000) << qint64(0) << true << qint64(0);
}

// What an earlier attempt left in NAME.partial is continued with REST from
// its end; a server that refuses sends the file whole. Whole, the file
// takes its name and the partial is gone; otherwise the longer of the two
// stays as the partial.
void TestPelFtpDownloadQueue::partialContinuedNeverShortened()
{
    QFETCH(bool, realServer);
    QFETCH(int, partialBytes);
    QFETCH(qint64, cutAfter);
    QFETCH(bool, whole);
    QFETCH(qint64, resumedAt);
    const QString name = m_recordings[0];
    const QByteArray remote = m_tree->contents(name);
    FakeFtpServer fake;
    QVERIFY(fake.listen());
    fake.files.insert(name, remote);
    if (cutAfter > 0) {
        fake.retrMode = FakeFtpServer::RetrDropThen426;
        fake.dropAfter = cutAfter;
    }
    // The first bytes of the file, or for a partial longer than the file
    // bytes of something else.
    const QByteArray partial =
        partialBytes <= remote.size() ? remote.left(partialBytes) : QByteArray(partialBytes, 'p');
    {
        QFile f(m_out->path() + "/" + name + ".partial");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(partial);
    }
    PelFtpDownloadRequest* r = addRequest(name, m_out->path(), QString(), m_fast);
    if (!realServer) {
        r->ftp()->setHostInfo(PelNetHostInfo(0x7F000001));
        r->ftp()->setPort(fake.port());
    }
    r->setKeepPartial(true);
    QList<qint64> answers;
    connect(r, &PelFtpDownloadRequest::restartAnswered, this, [&](int32_t, qint64 at) { answers << at; });
    PelFtpDownloadQueue queue;
    queue.enqueue(r);
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 1, 20000);
    QCOMPARE(answers, QList<qint64> {resumedAt});
    QCOMPARE(m_failures.isEmpty(), whole);
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    if (whole) {
        QVERIFY(read(r->localPath()) == remote);
        QCOMPARE(entries(m_out->path()), QStringList {name});
    } else {
        QVERIFY(read(r->localPath() + ".partial") == partial);
        QCOMPARE(entries(m_out->path()), QStringList {name + ".partial"});
    }
    if (!realServer)
        QVERIFY2(
            fake.commands.contains(QStringLiteral("REST %1").arg(partialBytes)), qPrintable(fake.commands.join(", ")));
}

void TestPelFtpDownloadQueue::failureBeforeRetrievalFreesItsPlace_data()
{
    QTest::addColumn<bool>("noServer");
    QTest::addColumn<QString>("remoteDir");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("nobody at the address") << true << "Data"
                                           << "Connection refused";
    QTest::newRow("missing directory") << false << "Nowhere"
                                       << "Changing directory failed";
}

// Connecting or changing directory fails, so the retrieval never runs: the
// download still ends as failed and leaves the queue.
void TestPelFtpDownloadQueue::failureBeforeRetrievalFreesItsPlace()
{
    QFETCH(bool, noServer);
    QFETCH(QString, remoteDir);
    QFETCH(QString, errorStart);
    const PelNetHostInfo host(noServer ? 0x7F000001u : QHostAddress(m_fast.address()).toIPv4Address());
    m_reqs.emplace_back(new PelFtpDownloadRequest(host, m_recordings[0], remoteDir, m_out->path(), ""));
    PelFtpDownloadRequest* r = m_reqs.back().get();
    connect(r, &PelFtpDownloadRequest::complete, this, [this](int32_t id, bool error) {
        m_completions << QStringLiteral("%1 %2").arg(id).arg(error ? "error" : "ok");
    });
    connect(r, &PelFtpDownloadRequest::failed, this, [this](int32_t, const QString& text) { m_failures << text; });
    PelFtpDownloadQueue queue;
    queue.setMaxDownloads(1);
    queue.enqueue(r);
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), 1, 10000);
    QCOMPARE(m_completions.first(), QStringLiteral("%1 error").arg(r->requestId()));
    QCOMPARE(m_failures.size(), 1);
    QVERIFY2(m_failures.first().startsWith(errorStart), qPrintable(m_failures.first()));
    QCOMPARE(queue.numRequests(), 0);
    QTest::qWait(200);
    QCOMPARE(m_completions.size(), 1);
}

void TestPelFtpDownloadQueue::sessionsHandedOn_data()
{
    QTest::addColumn<int>("atOnce");
    QTest::addColumn<int>("maxPerIp");
    QTest::newRow("one at a time") << 1 << 0;
    QTest::newRow("three at a time") << 3 << 0;
    QTest::newRow("one at a time, a server of one session") << 1 << 1;
}

// A download done hands its session on to the next one of the same server,
// which the client starts as soon as it hears of the end: as many logins
// as downloads at once, whatever the number of files. Every request still
// reports the states of a session of its own, one completion, and the end
// of its session.
void TestPelFtpDownloadQueue::sessionsHandedOn()
{
    QFETCH(int, atOnce);
    QFETCH(int, maxPerIp);
    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    const QStringList names = tree.addRecordings(
        QStringLiteral("HYD0043"), QDateTime(QDate(2020, 4, 1), QTime(0, 0), Qt::UTC), 8, 3600, 3000);
    RecordingTree::openUp(dir.path());
    VsftpdServer server;
    VsftpdServer::Options logged;
    logged.logCommands = true;
    logged.maxPerIp = maxPerIp;
    QVERIFY2(server.start(tree.root(), VsftpdServer::recorderAddress(3), 21, logged), qPrintable(server.errorString()));
    PelFtpDownloadQueue queue;
    queue.setMaxDownloads(atOnce);
    QMap<int32_t, QList<int>> states;
    QMap<int32_t, int> ended;
    for (const QString& n : names) {
        PelFtpDownloadRequest* r = addRequest(n, m_out->path(), QString(), server);
        // The server's own check that it is up may still count as its one
        // session when the first arrives.
        r->setBusyRetries(4, 1000);
        connect(r, &PelFtpDownloadRequest::newState, this, [&](int32_t id, int state) { states[id] << state; });
        connect(r, &PelFtpDownloadRequest::sessionEnded, this, [&](int32_t id) { ++ended[id]; });
        // As a client does: the next download starts once one has ended.
        connect(r, &PelFtpDownloadRequest::complete, &queue,
            [&] { QTimer::singleShot(0, &queue, [&] { queue.startQueuedRequests(); }); });
        queue.enqueue(r);
    }
    queue.startQueuedRequests();
    QTRY_COMPARE_WITH_TIMEOUT(m_completions.size(), names.size(), 60000);
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join("; ")));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), names.size(), 10000);
    for (const QString& c : qAsConst(m_completions))
        QVERIFY2(c.endsWith(" ok"), qPrintable(c));
    for (auto& r : m_reqs) {
        // The first may have been turned away before (the server's check):
        // those states come first, then those of its session.
        QList<int> session = states.value(r->requestId());
        if (r == m_reqs.front())
            session = session.mid(qMax(0, session.size() - 6));
        QCOMPARE(session, (QList<int> {1, 2, 3, 4, 5, 0}));
        QCOMPARE(ended.value(r->requestId()), 1);
        QVERIFY2(sameFile(r.get(), tree), qPrintable(r->remoteName()));
    }
    QCOMPARE(server.logged("OK LOGIN:"), atOnce);
    QCOMPARE(server.logged("\"QUIT\""), atOnce);
    QCOMPARE(server.logged("\"RETR "), names.size());
}

// The tests need an event loop for sockets and timers but no display.
QTEST_GUILESS_MAIN(TestPelFtpDownloadQueue)
#include "tst_pelftpdownloadqueue.moc"
