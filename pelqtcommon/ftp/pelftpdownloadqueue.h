// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class PelFtpDownloadHandler;
class PelFtpDownloadRequest;

// Runs downloads with a bounded number in progress, in the order they were
// queued; pause, resume, cancel-all and removal of waiting requests. The
// client owns the requests; the queue owns a handler per started download.
// A cancelled request leaves the queue at once, whether it runs, waits or
// is paused.
//
// A download counts against the limits until its FTP session has ended
// (QUIT answered or the connection closed), not only its retrieval: a
// server that allows one session per client turns the next away while
// the last is still open. A server that turns sessions away gets fewer at
// a time from then on (serverLimit); the request turned away tries again
// once another session of that server has ended, or after its own delay
// when it was alone.
//
// A download that ends well while another for the same server and folder
// waits hands its logged-in session on to that one when it starts (the
// client's startQueuedRequests() soon after), instead of quitting it: the
// next file costs no connection, greeting, login or change of directory.
// Each request keeps its own client and reports as before: the one that
// gave its session away sees its close end, the one that took it its
// connect and login succeed.
class PELQTCOMMON_EXPORT PelFtpDownloadQueue : public QObject
{
    Q_OBJECT
public:
    PelFtpDownloadQueue();
    ~PelFtpDownloadQueue() override;

    void enqueue(PelFtpDownloadRequest* request);
    void startQueuedRequests();
    void startNext();
    void pause();
    void cancelAll();
    void remove(int id);
    // Kept for callers of the interface; a single request is cancelled
    // through the request itself.
    void cancel(int id);

    bool isRunning() const { return m_running; }
    int numRequests() const { return m_inProgress.size() + m_pending.size(); }
    int numInProgress() const { return m_inProgress.size(); }
    int numPending() const { return m_pending.size(); }
    bool isInProgress(int id) const;
    int positionOf(int id) const;
    PelFtpDownloadRequest* requestAtPos(int pos) const;
    PelFtpDownloadRequest* requestById(int id) const;

    void setMaxDownloads(int max) { m_maxDownloads = max; }
    int maxDownloads() const { return m_maxDownloads; }
    // Sessions the queue opens at once to the server of this address and
    // port: maxDownloads() until the server turns one away.
    int serverLimit(const QString& address, quint16 port) const;
    // Completed downloads whose sessions are still closing.
    int numClosing() const;

signals:
    void requestQueued(int32_t id);
    // A waiting request left the queue: removed, or cancelled.
    void requestRemoved(int32_t id);
    void downloadStarted(int32_t id);
    // A download in progress ended without error (not by cancelling).
    void downloadComplete(int32_t id);
    void progress(int32_t id);
    // A download in progress failed, on the server's side or the local one.
    void error(int32_t id);

public slots:
    void handleDownloadComplete(int32_t id, bool error);

private slots:
    void handlePendingComplete(int32_t id, bool error);
    void handleRequestProgress(int32_t id, int64_t done, int64_t total);
    void handleFtpDone(bool error);
    void handleServerBusy(int32_t id, const QString& text, int retriesLeft);
    void handleSessionEnded(int32_t id);

private:
    static QString serverOf(PelFtpDownloadRequest* request);
    int sessionsOf(const QString& server) const;
    int limitOf(const QString& server) const;
    void startAt(int index, PelFtpDownloadRequest* sessionFrom = nullptr);
    // A download done whose session the request can take over; null when
    // none hands one on.
    PelFtpDownloadRequest* sessionFor(PelFtpDownloadRequest* request) const;
    bool wantedLater(PelFtpDownloadRequest* done) const;
    // A session of this server has ended: a held retry may go, a start
    // held back may happen.
    void serverFreed(const QString& server);
    void purgeClosing();

    QList<PelFtpDownloadRequest*> m_pending;
    QList<QPointer<PelFtpDownloadRequest>> m_closing;
    QHash<QString, int> m_serverLimits;
    bool m_fillWanted = false;
    QList<PelFtpDownloadHandler*> m_inProgress;
    bool m_running = false;
    int m_maxDownloads = 3;
};
