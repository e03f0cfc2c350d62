#include "pelftpdownloadqueue.h"

#include "pelftpmetatypes.h"
#include "pelqtdiagnostics.h"

#include "pelftpdownloadhandler.h"
#include "pelftpdownloadrequest.h"

#include "pelftp.h"

#include <QDebug>

PelFtpDownloadQueue::PelFtpDownloadQueue() : QObject(nullptr)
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
    connect(request, &PelFtpDownloadRequest::complete, this,
            &PelFtpDownloadQueue::handlePendingComplete, Qt::UniqueConnection);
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
    while (!m_pending.isEmpty() && m_inProgress.size() < m_maxDownloads)
        startNext();
}

void PelFtpDownloadQueue::startNext()
{
    if (!m_running || m_pending.isEmpty())
        return;
    PelFtpDownloadRequest* request = m_pending.takeFirst();
    auto* handler = new PelFtpDownloadHandler(request);
    // The handler closes its file before the queue lets go of it.
    connect(request, &PelFtpDownloadRequest::complete, handler,
            &PelFtpDownloadHandler::handleDownloadComplete);
    connect(request, &PelFtpDownloadRequest::complete, this,
            &PelFtpDownloadQueue::handleDownloadComplete, Qt::UniqueConnection);
    connect(request, &PelFtpDownloadRequest::progress, this,
            &PelFtpDownloadQueue::handleRequestProgress, Qt::UniqueConnection);
    connect(request->ftp(), &QFtp::done, this, &PelFtpDownloadQueue::handleFtpDone,
            Qt::UniqueConnection);
    m_inProgress.append(handler);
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
        pelCDebug(ftp).noquote() << "PelFtpDownloadQueue::handleDownloadComplete: Removed from Queue "
                                        + QString::number(id);
        const bool cancelled = h->request()->wasCancelled();
        m_inProgress.removeAt(i);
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
        if (h->request()->ftp() == sender() && !h->isPaused() && !h->isCancelled()) {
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
