// SPDX-License-Identifier: MIT
#include "pelftpdownloadqueue.h"

#include "pelftpmetatypes.h"
#include "pelqtdiagnostics.h"

#include "pelftpdownloadhandler.h"
#include "pelftpdownloadrequest.h"

#include "pelftp.h"

#include <QDebug>

namespace {

// How long a finished download's session waits for the next download of
// its server to take it over before it quits: long beside the moment the
// client takes to start that one, short beside a server's idle limit.
constexpr int kHandOverMs = 2000;

} // namespace

PelFtpDownloadQueue::PelFtpDownloadQueue()
    : QObject(nullptr)
{
    registerFtpMetaTypes();
}

PelFtpDownloadQueue::~PelFtpDownloadQueue()
{
    // The handlers are ours: their files close with them. The requests
    // belong to the client.
    qDeleteAll(m_inProgress);
}

void PelFtpDownloadQueue::enqueue(PelFtpDownloadRequest* request)
{
    m_pending.append(request);
    // A request is cancelled through itself; one still waiting must then
    // leave the queue, or a later start would run it after all.
    connect(request, &PelFtpDownloadRequest::complete, this, &PelFtpDownloadQueue::handlePendingComplete,
        Qt::UniqueConnection);
    emit requestQueued(request->requestId());
}

void PelFtpDownloadQueue::startQueuedRequests()
{
    if (!m_running) {
        m_running = true;
        const QList<PelFtpDownloadHandler*> handlers = m_inProgress;
        for (PelFtpDownloadHandler* h : handlers)
            h->resume();
    }
    m_fillWanted = false;
    purgeClosing();
    while (m_running && !m_pending.isEmpty() && m_inProgress.size() < m_maxDownloads) {
        // A session handed on takes no new place, neither here nor at
        // the server.
        const bool room = m_inProgress.size() + m_closing.size() < m_maxDownloads;
        // The first waiting request that can take a session over, or whose
        // server has room.
        int next = -1;
        PelFtpDownloadRequest* from = nullptr;
        for (int i = 0; i < m_pending.size() && next < 0; ++i) {
            const QString server = serverOf(m_pending[i]);
            from = sessionFor(m_pending[i]);
            if (from || (room && sessionsOf(server) < limitOf(server)))
                next = i;
        }
        if (next < 0) {
            m_fillWanted = true; // when a session has ended
            return;
        }
        startAt(next, from);
        purgeClosing();
    }
}

void PelFtpDownloadQueue::startNext()
{
    startAt(0);
}

void PelFtpDownloadQueue::startAt(int index, PelFtpDownloadRequest* sessionFrom)
{
    if (!m_running || index < 0 || index >= m_pending.size())
        return;
    PelFtpDownloadRequest* request = m_pending.takeAt(index);
    auto* handler = new PelFtpDownloadHandler(request);
    // The handler closes its file before the queue lets go of it.
    connect(request, &PelFtpDownloadRequest::complete, handler, &PelFtpDownloadHandler::handleDownloadComplete);
    connect(request, &PelFtpDownloadRequest::complete, this, &PelFtpDownloadQueue::handleDownloadComplete,
        Qt::UniqueConnection);
    connect(request, &PelFtpDownloadRequest::progress, this, &PelFtpDownloadQueue::handleRequestProgress,
        Qt::UniqueConnection);
    connect(request->ftp(), &QFtp::done, this, &PelFtpDownloadQueue::handleFtpDone, Qt::UniqueConnection);
    connect(request, &PelFtpDownloadRequest::serverBusy, this, &PelFtpDownloadQueue::handleServerBusy,
        Qt::UniqueConnection);
    m_inProgress.append(handler);
    if (sessionFrom)
        request->ftp()->takeSessionFrom(sessionFrom->ftp());
    emit downloadStarted(request->requestId());
    request->startDownload();
}

void PelFtpDownloadQueue::pause()
{
    m_running = false;
    for (PelFtpDownloadHandler* h : m_inProgress) {
        if (!h->isPaused())
            h->pause();
    }
}

void PelFtpDownloadQueue::cancelAll()
{
    const QList<PelFtpDownloadHandler*> handlers = m_inProgress;
    for (PelFtpDownloadHandler* h : handlers)
        h->cancel();
    const QList<PelFtpDownloadRequest*> pending = m_pending;
    for (PelFtpDownloadRequest* r : pending)
        r->cancel();
}

void PelFtpDownloadQueue::remove(int id)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i]->requestId() == id) {
            m_pending.removeAt(i);
            emit requestRemoved(id);
            return;
        }
    }
}

void PelFtpDownloadQueue::cancel(int id)
{
    Q_UNUSED(id)
}

bool PelFtpDownloadQueue::isInProgress(int id) const
{
    for (const PelFtpDownloadHandler* h : m_inProgress) {
        if (h->requestId() == id)
            return true;
    }
    return false;
}

int PelFtpDownloadQueue::positionOf(int id) const
{
    for (int i = 0; i < m_inProgress.size(); ++i) {
        if (m_inProgress[i]->requestId() == id)
            return i;
    }
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i]->requestId() == id)
            return m_inProgress.size() + i;
    }
    return -1;
}

PelFtpDownloadRequest* PelFtpDownloadQueue::requestAtPos(int pos) const
{
    if (pos < 0 || pos >= numRequests())
        return nullptr;
    if (pos < m_inProgress.size())
        return m_inProgress[pos]->request();
    return m_pending[pos - m_inProgress.size()];
}

PelFtpDownloadRequest* PelFtpDownloadQueue::requestById(int id) const
{
    for (PelFtpDownloadHandler* h : m_inProgress) {
        if (h->requestId() == id)
            return h->request();
    }
    for (PelFtpDownloadRequest* r : m_pending) {
        if (r->requestId() == id)
            return r;
    }
    return nullptr;
}

void PelFtpDownloadQueue::handleDownloadComplete(int32_t id, bool error)
{
    for (int i = 0; i < m_inProgress.size(); ++i) {
        PelFtpDownloadHandler* h = m_inProgress[i];
        if (h->requestId() != id)
            continue;
        // A paused download waits out the end of its aborted retrieval and
        // is resumed later; a cancelled one is over in any state, and a
        // resume must not start it again.
        if (!m_running && !h->request()->wasCancelled())
            return;
        pelCDebug(ftp).noquote() << "PelFtpDownloadQueue::handleDownloadComplete: Removed from Queue " +
                QString::number(id);
        const bool cancelled = h->request()->wasCancelled();
        PelFtpDownloadRequest* request = h->request();
        m_inProgress.removeAt(i);
        request->ftp()->setHandOverOnClose(!error && !cancelled && wantedLater(request) ? kHandOverMs : 0);
        if (request->sessionOpen()) {
            m_closing.append(request);
            connect(request, &PelFtpDownloadRequest::sessionEnded, this, &PelFtpDownloadQueue::handleSessionEnded,
                Qt::UniqueConnection);
        } else {
            serverFreed(serverOf(request));
        }
        // The handler's own code may still be on the stack (cancel emits
        // the completion itself).
        h->deleteLater();
        if (error)
            emit this->error(id);
        else if (!cancelled)
            emit downloadComplete(id);
        return;
    }
}

void PelFtpDownloadQueue::handlePendingComplete(int32_t id, bool error)
{
    Q_UNUSED(error)
    for (int i = 0; i < m_pending.size(); ++i) {
        PelFtpDownloadRequest* r = m_pending[i];
        if (r->requestId() != id)
            continue;
        if (r->wasCancelled()) {
            m_pending.removeAt(i);
            emit requestRemoved(id);
        }
        return;
    }
}

// When connecting, logging in or changing directory fails, the retrieval
// never runs and the request reports nothing by itself: without this the
// download would hold its place in progress for good.
void PelFtpDownloadQueue::handleFtpDone(bool error)
{
    if (!error || !m_running)
        return;
    for (PelFtpDownloadHandler* h : qAsConst(m_inProgress)) {
        if (h->request()->ftp() == sender() && !h->isPaused() && !h->isCancelled() &&
            !h->request()->isWaitingToRetry()) {
            h->request()->failWith(h->request()->ftp()->errorString());
            return;
        }
    }
}

void PelFtpDownloadQueue::handleRequestProgress(int32_t id, int64_t done, int64_t total)
{
    Q_UNUSED(done)
    Q_UNUSED(total)
    emit progress(id);
}

QString PelFtpDownloadQueue::serverOf(PelFtpDownloadRequest* request)
{
    return request->ftp()->address() + QLatin1Char(':') + QString::number(request->ftp()->port());
}

bool PelFtpDownloadQueue::wantedLater(PelFtpDownloadRequest* done) const
{
    const QString server = serverOf(done);
    for (PelFtpDownloadRequest* r : m_pending) {
        if (r->remoteDir() == done->remoteDir() && serverOf(r) == server)
            return true;
    }
    return false;
}

PelFtpDownloadRequest* PelFtpDownloadQueue::sessionFor(PelFtpDownloadRequest* request) const
{
    if (request->ftp()->state() != QFtp::Unconnected)
        return nullptr;
    const QString server = serverOf(request);
    for (const QPointer<PelFtpDownloadRequest>& r : m_closing) {
        if (r && r->ftp()->isHandingOver() && r->remoteDir() == request->remoteDir() && serverOf(r) == server)
            return r;
    }
    return nullptr;
}

void PelFtpDownloadQueue::purgeClosing()
{
    m_closing.removeAll(QPointer<PelFtpDownloadRequest>());
}

int PelFtpDownloadQueue::numClosing() const
{
    int n = 0;
    for (const QPointer<PelFtpDownloadRequest>& r : m_closing)
        n += r ? 1 : 0;
    return n;
}

int PelFtpDownloadQueue::sessionsOf(const QString& server) const
{
    int n = 0;
    for (const PelFtpDownloadHandler* h : m_inProgress)
        n += serverOf(h->request()) == server ? 1 : 0;
    for (const QPointer<PelFtpDownloadRequest>& r : m_closing)
        n += r && serverOf(r) == server ? 1 : 0;
    return n;
}

int PelFtpDownloadQueue::limitOf(const QString& server) const
{
    return qMin(m_maxDownloads, m_serverLimits.value(server, m_maxDownloads));
}

int PelFtpDownloadQueue::serverLimit(const QString& address, quint16 port) const
{
    return limitOf(address + QLatin1Char(':') + QString::number(port));
}

// The server has fewer sessions for us than we opened: as many as the
// others it serves now, and this one waits for one of them to end.
void PelFtpDownloadQueue::handleServerBusy(int32_t id, const QString& text, int retriesLeft)
{
    Q_UNUSED(text)
    PelFtpDownloadRequest* request = requestById(id);
    if (!request || !isInProgress(id))
        return;
    const QString server = serverOf(request);
    // Only sessions that are open count: one waiting for its own retry
    // holds nothing on the server.
    int others = 0;
    for (const PelFtpDownloadHandler* h : qAsConst(m_inProgress)) {
        const PelFtpDownloadRequest* r = h->request();
        others += r != request && !r->isWaitingToRetry() && serverOf(h->request()) == server ? 1 : 0;
    }
    for (const QPointer<PelFtpDownloadRequest>& r : qAsConst(m_closing))
        others += r && serverOf(r) == server ? 1 : 0;
    const int limit = qMax(1, others);
    if (limit < limitOf(server)) {
        pelCDebug(ftp).noquote() << "PelFtpDownloadQueue: at most" << limit << "sessions at a time for" << server;
        m_serverLimits.insert(server, limit);
    }
    if (others > 0 && retriesLeft >= 0)
        request->holdRetry();
}

void PelFtpDownloadQueue::handleSessionEnded(int32_t id)
{
    for (int i = 0; i < m_closing.size(); ++i) {
        PelFtpDownloadRequest* r = m_closing[i];
        if (!r || r->requestId() != id)
            continue;
        const QString server = serverOf(r);
        m_closing.removeAt(i);
        serverFreed(server);
        return;
    }
}

void PelFtpDownloadQueue::serverFreed(const QString& server)
{
    purgeClosing();
    for (PelFtpDownloadHandler* h : qAsConst(m_inProgress)) {
        PelFtpDownloadRequest* r = h->request();
        if (r->isWaitingToRetry() && serverOf(r) == server) {
            r->releaseRetry();
            break;
        }
    }
    if (m_running && m_fillWanted) {
        // From the event loop: this may run inside a completion.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_running && m_fillWanted)
                    startQueuedRequests();
            },
            Qt::QueuedConnection);
    }
}
