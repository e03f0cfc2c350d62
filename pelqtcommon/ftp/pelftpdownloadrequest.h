// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelftp.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"

#include <QObject>
#include <QString>

#include <cstdint>

// Fetches one remote file: connect, log in, change to the remote directory,
// retrieve in binary mode, close. The bytes stay in the FTP client and are
// announced by readyRead(); a consumer (normally a download handler) writes
// them to localPath(). The creator owns the request.
class PELQTCOMMON_EXPORT PelFtpDownloadRequest : public QObject
{
    Q_OBJECT
public:
    PelFtpDownloadRequest(
        PelNetHostInfo host, const QString& remoteName, QString remoteDir, QString localDir, const QString& localName);
    ~PelFtpDownloadRequest() override;

    static int32_t getNextId();

    int requestId() const { return m_id; }
    QString remoteName() const { return m_remoteName; }
    QString remoteDir() const { return m_remoteDir; }
    QString localDir() const { return m_localDir; }
    QString localName() const { return m_localName; }
    QString localPath() const;
    PelFtp* ftp() { return &m_ftp; }

    // The size a listing gave for the remote file; -1 = unknown. It decides
    // whether the transfer was whole when the server does not answer SIZE.
    void setExpectedSize(qint64 bytes) { m_expectedSize = bytes; }
    qint64 expectedSize() const { return m_expectedSize; }

    // Whether a whole download replaces a file of the same name (the
    // default) or fails, leaving that file, when one is there by then.
    void setReplaceExisting(bool replace) { m_replaceExisting = replace; }
    bool replacesExisting() const { return m_replaceExisting; }
    // Whether the bytes of a download that failed or was cancelled stay on
    // disk as "<local name>.partial" instead of being removed.
    void setKeepPartial(bool keep) { m_keepPartial = keep; }
    bool keepsPartial() const { return m_keepPartial; }

    // Where the next retrieval asks the server to start (REST), for a
    // consumer that already holds the file's first bytes; 0 = the whole
    // file. The server may refuse: restartAnswered() tells.
    void setRestartAt(qint64 offset) { m_restartAt = offset; }
    qint64 restartAt() const { return m_restartAt; }

    // A server that turns the session away (421, too many sessions) or
    // refuses the connection is tried again this many times, the first
    // retry a fifth of the delay after the refusal, the n-th n - 1 times
    // the delay; then the request fails with the server's words.
    void setBusyRetries(int retries, int firstDelayMs);
    int busyRetries() const { return m_busyRetries; }
    // Whether a retry is waiting for its time or for release.
    bool isWaitingToRetry() const { return m_retryWaiting; }
    // A held retry waits, past its delay, until released: the queue holds
    // it while the server's other sessions run.
    void holdRetry() { m_retryHeld = true; }
    bool isRetryHeld() const { return m_retryWaiting && m_retryHeld; }
    void releaseRetry();
    // The FTP session is still open or still closing (QUIT not answered).
    bool sessionOpen() const;

    int percentDownloaded() const;
    int64_t bytesDone() const { return m_bytesDone; }
    int64_t totalBytes() const { return m_totalBytes; }

    bool operator==(const PelFtpDownloadRequest& other) const { return m_id == other.m_id; }
    bool operator!=(const PelFtpDownloadRequest& other) const { return m_id != other.m_id; }

    void startDownload();
    void cancel();

    // The FTP command id of the retrieval whose completion is reported; 0 = none.
    int currentCommand() const { return m_currentCommand; }
    void setCurrentCommand(int cmdId) { m_currentCommand = cmdId; }

    // Why the local name cannot be used, or an empty text. The name often
    // comes from the device, and must not lead a download out of its
    // local directory.
    QString localNameProblem() const { return localNameProblem(m_localName); }
    // The same for a local name before any request is made for it.
    static QString localNameProblem(const QString& localName);

    // Starts the retrieval again, from restartAt(), and returns its command
    // id. Unless the connection is certainly usable (logged in, in the
    // remote directory, every reply to the aborted transfer in), the whole
    // sequence runs again on a fresh connection.
    int restartRetrieval();

    // Ends the request as failed for a reason found outside the retrieval
    // (the consumer cannot store the data, the connection failed before the
    // retrieval ran): the transfer stops, failed(id, text) and
    // complete(id, true) follow. Before startDownload() the failure is
    // reported when it is called.
    void failWith(const QString& text);

    bool wasCancelled() const { return m_cancelled; }
    // The text of the last failure reported.
    QString lastError() const { return m_lastError; }

signals:
    void progress(int32_t id, int64_t done, int64_t total);
    void complete(int32_t id, bool error);
    void newState(int32_t id, int state);
    void failed(int32_t id, QString errStr);
    void readyRead();
    // The retrieval ended well; emitted just before complete(id, false) so
    // that the consumer stores the data first. A consumer that cannot calls
    // failWith(), and the request then completes with that failure instead.
    void retrieved(int32_t id);
    // The server answered the restart point: the file comes from offset
    // on (0: whole, the restart was refused). Before any byte of it.
    void restartAnswered(int32_t id, qint64 offset);
    // The server turned the session away; a retry follows (retriesLeft
    // after this one), or with retriesLeft -1 the failure does.
    void serverBusy(int32_t id, QString text, int retriesLeft);
    // The request's FTP session has ended (QUIT answered, or the
    // connection closed) after the retrieval completed.
    void sessionEnded(int32_t id);

public slots:
    void handleCommandFinished(int cmdId, bool error);
    void handleDownloadProgress(int64_t done, int64_t total);
    void handleStateChange(int state);
    void handleDone(bool error);

private:
    void queueSequence();
    void reportFailure(const QString& text);
    void handleConnectFinished(bool error);
    void retryNow();
    void closeSession();

    static int32_t _currentId;

    int32_t m_id;
    PelFtp m_ftp;
    QString m_remoteName;
    QString m_remoteDir;
    QString m_localDir;
    QString m_localName;
    int64_t m_totalBytes = 1;
    int64_t m_bytesDone = 0;
    qint64 m_expectedSize = -1;
    int m_currentCommand = 0;
    int m_cdCommand = 0;
    int m_connectCommand = 0;
    qint64 m_restartAt = 0;
    int m_busyRetries = 0;
    int m_busyDelayMs = 1000;
    int m_busyTries = 0;
    bool m_retryWaiting = false;
    bool m_retryHeld = false;
    bool m_retryDue = false;
    bool m_completed = false;
    bool m_inRemoteDir = false;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_storing = false;
    bool m_replaceExisting = true;
    bool m_keepPartial = false;
    QString m_localError;
    QString m_lastError;
};
