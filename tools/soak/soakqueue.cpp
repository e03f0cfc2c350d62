// SPDX-License-Identifier: MIT
#include "soakqueue.h"

#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "recordingtree.h"
#include "vsftpdserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// Downloads the same recordings from three FTP servers, round after round, through a queue that is
// paused and resumed at random times. startRound fills a new queue, whose completion signal starts
// further requests until none is left; roundDone then compares the files with the tree's contents
// and starts the next round. Pausing runs on its own timer across the rounds, and watch fails a
// round that takes too long. m_requests owns the requests while the queue holds plain pointers to
// them, so the queue has to be destroyed first.
constexpr int kServers = 3;
constexpr qint64 kRate = 2 << 20; // bytes per second and session
// Together 4296 KiB per server and 12888 KiB per round, which takes about 2.1 s or more with three
// sessions at 2 MiB/s.
const qint64 kSizes[] = {48 << 10, 200 << 10, 700 << 10, 1300 << 10, 2 << 20};
constexpr int kRoundLimitMs = 180000;

} // namespace

SoakQueue::SoakQueue(const SoakOptions& options)
    : SoakRole("queue", options)
{ }

SoakQueue::~SoakQueue()
{
    m_queue.reset();
    m_requests.clear();
}

bool SoakQueue::start(QString* error)
{
    const QDir work(options().workDir);
    if (!work.mkpath(QStringLiteral("ftp")) || !work.mkpath(QStringLiteral("downloads"))) {
        *error = QStringLiteral("cannot create folders in %1").arg(work.path());
        return false;
    }
    RecordingTree::openUp(work.path());
    m_tree.reset(new RecordingTree(work.filePath(QStringLiteral("ftp"))));
    const QDateTime t(QDate(2021, 6, 1), QTime(12, 0), Qt::UTC);
    for (size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i)
        m_recordings << m_tree->addRecording(QStringLiteral("HYD0901"), t.addSecs(600 * qint64(i)), kSizes[i]);
    VsftpdServer::Options slow;
    slow.maxRate = kRate;
    for (int k = 0; k < kServers; ++k) {
        m_servers.emplace_back(new VsftpdServer);
        const QString address = fleetAddress(310 + k).toString();
        if (!m_servers.back()->start(m_tree->root(), address, 21, slow)) {
            *error = QStringLiteral("vsftpd on %1: %2").arg(address, m_servers.back()->errorString());
            return false;
        }
    }
    m_pauseTimer.setSingleShot(true);
    // One single-shot timer serves both directions: m_paused selects the step, and that step arms
    // the timer again.
    connect(&m_pauseTimer, &QTimer::timeout, this, [this] { m_paused ? resumeNow() : pauseNow(); });
    m_watchdog.setInterval(1000);
    connect(&m_watchdog, &QTimer::timeout, this, &SoakQueue::watch);
    m_watchdog.start();
    m_reportTimer.setInterval(options().reportSeconds * 1000);
    connect(&m_reportTimer, &QTimer::timeout, this, &SoakQueue::report);
    m_reportTimer.start();
    say(QStringLiteral("%1 files of 48 KiB to 2 MiB from each of %2 recorders per round, 3 at a time at %3 MiB/s each; "
                       "paused every 1 to 3 s for 0.3 to 1 s")
            .arg(m_recordings.size())
            .arg(kServers)
            .arg(kRate >> 20));
    startRound();
    m_pauseTimer.start(randomBetween(1000, 3000));
    return true;
}

void SoakQueue::startRound()
{
    if (hasFailed())
        return;
    // Tested only between rounds, so a round under way is still finished and verified after the
    // time is up.
    if (timeUp()) {
        report();
        say(QStringLiteral("passed"));
        return finish();
    }
    ++m_rounds;
    m_roundStart = elapsedMs();
    m_roundDir = QDir(options().workDir).filePath(QStringLiteral("downloads/round-%1").arg(m_rounds));
    m_queue.reset(new PelFtpDownloadQueue);
    m_queue->setMaxDownloads(3);
    connect(m_queue.get(), &PelFtpDownloadQueue::downloadComplete, this, [this](int32_t) {
        ++m_completed;
        // A download may complete while the queue is paused; starting more requests then would end
        // the pause early.
        if (m_queue->isRunning())
            m_queue->startQueuedRequests();
        if (m_queue->numRequests() == 0)
            // Out of the queue's own signal before anything is deleted.
            QTimer::singleShot(0, this, &SoakQueue::roundDone);
    });
    connect(m_queue.get(), &PelFtpDownloadQueue::error, this, [this](int32_t id) {
        PelFtpDownloadRequest* r = nullptr;
        for (auto& q : m_requests)
            r = q->requestId() == id ? q.get() : r;
        fail(QStringLiteral("download of %1 from %2 failed %3 ms after the last resume: %4")
                 .arg(r ? r->remoteName() : QString::number(id), r ? r->ftp()->address() : QString())
                 .arg(m_resumedAt < 0 ? -1 : elapsedMs() - m_resumedAt)
                 .arg(r ? r->lastError() : QString()));
    });
    // One file of each recorder after the other, so the three run at once.
    for (int i = 0; i < m_recordings.size(); ++i) {
        for (int k = 0; k < kServers; ++k) {
            // The servers share one tree and so offer the same file names; without a folder for
            // each, their downloads would collide.
            const QString dir = m_roundDir + QStringLiteral("/recorder-%1").arg(k + 1);
            QDir().mkpath(dir);
            const PelNetHostInfo host(QHostAddress(m_servers[size_t(k)]->address()).toIPv4Address());
            // The request must outlive its download, because roundDone still asks it for the local
            // path and remote name.
            m_requests.emplace_back(
                new PelFtpDownloadRequest(host, m_recordings[i], PelFtp::dataFolder(), dir, QString()));
            m_queue->enqueue(m_requests.back().get());
        }
    }
    m_queue->startQueuedRequests();
}

void SoakQueue::pauseNow()
{
    if (hasFailed())
        return;
    if (!m_queue || m_queue->numInProgress() == 0) {
        // Between two rounds: try again soon.
        m_pauseTimer.start(randomBetween(100, 500));
        return;
    }
    m_paused = true;
    // Counts only pauses made while a download was in progress, since the idle case has returned
    // above.
    ++m_pauses;
    m_queue->pause();
    m_pauseTimer.start(randomBetween(300, 1000));
}

void SoakQueue::resumeNow()
{
    if (hasFailed() || !m_queue)
        return;
    m_paused = false;
    // Lets the error text show how soon after a resume a download failed; it stays -1 until the
    // first resume.
    m_resumedAt = elapsedMs();
    m_queue->startQueuedRequests();
    m_pauseTimer.start(randomBetween(1000, 3000));
}

// Starts the next round itself, yet the call stack does not grow with the rounds, because this is
// called from a zero timer and not from startRound.
void SoakQueue::roundDone()
{
    if (hasFailed())
        return;
    for (const auto& r : m_requests) {
        QFile f(r->localPath());
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("round %1: %2 is missing").arg(m_rounds).arg(r->localPath()));
        const QByteArray got = f.readAll();
        const QByteArray want = m_tree->contents(r->remoteName());
        // Compares the contents as well as the length, so a transfer continued at a wrong offset
        // is caught even if the size is right.
        if (got != want)
            return fail(QStringLiteral("round %1: %2 has %3 bytes, differing from the recorder's %4")
                            .arg(m_rounds)
                            .arg(r->localPath())
                            .arg(got.size())
                            .arg(want.size()));
        ++m_files;
        m_bytes += got.size();
    }
    m_queue.reset();
    m_requests.clear();
    // Reached only when the round's files all matched; a failed check returns earlier and leaves
    // the folder in place.
    QDir(m_roundDir).removeRecursively();
    startRound();
}

void SoakQueue::watch()
{
    if (hasFailed() || !m_queue)
        return;
    // The limit covers the whole round, pauses included.
    if (elapsedMs() - m_roundStart > kRoundLimitMs)
        fail(QStringLiteral("round %1 has not ended after %2 s: %3 of %4 requests left, %5 in progress")
                 .arg(m_rounds)
                 .arg(kRoundLimitMs / 1000)
                 .arg(m_queue->numRequests())
                 .arg(m_requests.size())
                 .arg(m_queue->numInProgress()));
}

// m_completed rises with the queue's signal and m_files only after the comparison, so during a
// round the first can be ahead by up to 5 * 3 = 15.
void SoakQueue::report()
{
    say(QStringLiteral("%1 rounds, %2 downloads complete, %3 files verified (%4 MiB), %5 pauses")
            .arg(m_rounds)
            .arg(m_completed)
            .arg(m_files)
            .arg(m_bytes >> 20)
            .arg(m_pauses));
}
