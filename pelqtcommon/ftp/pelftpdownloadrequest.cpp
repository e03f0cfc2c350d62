// SPDX-License-Identifier: MIT
#include "pelftpdownloadrequest.h"

#include "pelftpmetatypes.h"
#include "pelqtdiagnostics.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>

// Drives one download as a chain of queued FTP commands and turns their results into signals, most
// of them tagged with the request's id. startDownload() queues the chain, handleCommandFinished()
// picks out the command ids stored for it, and the end of the retrieval leads to retrieved() or
// failed() and then complete(). A refused connection goes through handleConnectFinished() instead,
// which may run the chain again after a delay. m_currentCommand names the retrieval being watched;
// once it is 0, late results of that retrieval are ignored.
int32_t PelFtpDownloadRequest::_currentId = 0;

int32_t PelFtpDownloadRequest::getNextId()
{
    // Incremented before use, so the first id is 1.
    return ++_currentId;
}

PelFtpDownloadRequest::PelFtpDownloadRequest(
    PelNetHostInfo host, const QString& remoteName, QString remoteDir, QString localDir, const QString& localName)
    : m_id(getNextId())
    , m_ftp(host)
    , m_remoteName(remoteName)
    , m_remoteDir(std::move(remoteDir))
    , m_localDir(std::move(localDir))
    , m_localName(localName.isEmpty() ? remoteName : localName)
{
    registerFtpMetaTypes();
    connect(&m_ftp, &QFtp::commandFinished, this, &PelFtpDownloadRequest::handleCommandFinished);
    connect(&m_ftp, &QFtp::stateChanged, this, &PelFtpDownloadRequest::handleStateChange);
    connect(&m_ftp, &QFtp::dataTransferProgress, this, &PelFtpDownloadRequest::handleDownloadProgress);
    connect(&m_ftp, &QFtp::readyRead, this, &PelFtpDownloadRequest::readyRead);
    connect(&m_ftp, &QFtp::restartAnswered, this, [this](qint64 offset) { emit restartAnswered(m_id, offset); });
}

PelFtpDownloadRequest::~PelFtpDownloadRequest()
{
    // Disconnected before the abort, so that nothing the client emits while stopping reaches a
    // half-destroyed request or its listeners.
    disconnect(&m_ftp, nullptr, this, nullptr);
    m_ftp.clearPendingCommands();
    m_ftp.abort();
}

QString PelFtpDownloadRequest::localPath() const
{
    return m_localDir + QLatin1Char('/') + m_localName;
}

int PelFtpDownloadRequest::percentDownloaded() const
{
    // An unknown size (0) shows as 0 % until the end.
    if (m_totalBytes <= 0)
        return 0;
    // The division is done in double, since whole numbers would give 0 until the end; the cast
    // then cuts off: 999 of 1000 bytes show as 99.
    return int(double(m_bytesDone) / double(m_totalBytes) * 100.0);
}

QString PelFtpDownloadRequest::localNameProblem(const QString& localName)
{
    // The first reason that fits is the one reported. Only the exact names "." and ".." count as
    // directories, so "..a" passes; "C:a.txt" is refused as a drive, "ab:c" is not. NUL is tested
    // before the other control characters, being one itself.
    const QString& n = localName;
    QString why;
    if (n.isEmpty())
        why = tr("is empty");
    else if (n == QLatin1String(".") || n == QLatin1String(".."))
        why = tr("names a directory");
    else if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')))
        why = tr("holds a path separator");
    else if (n.contains(QRegularExpression(QStringLiteral("^[A-Za-z]:"))))
        why = tr("names a drive");
    else if (n.contains(QChar(0)))
        why = tr("holds a NUL character");
    else if (std::any_of(n.cbegin(), n.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        why = tr("holds a control character");
    if (why.isEmpty())
        return QString();
    // Both texts go in with one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return tr("Refusing to store \"%1\": the local file name %2").arg(n, why);
}

void PelFtpDownloadRequest::startDownload()
{
    pelCDebug(ftp).noquote() << "Starding download from " + m_ftp.address();
    m_started = true;
    m_cancelled = false;
    // A failure noted by failWith() before the start takes precedence over the name check; either
    // way no FTP command is queued.
    const QString problem = m_localError.isEmpty() ? localNameProblem() : m_localError;
    if (!problem.isEmpty()) {
        // Reported from the event loop, as an FTP failure would be.
        QTimer::singleShot(0, this, [this, problem] { reportFailure(problem); });
        return;
    }
    queueSequence();
}

void PelFtpDownloadRequest::queueSequence()
{
    // These commands only queue up here and run later, so their ids are stored before any result
    // arrives. The null device leaves the bytes in the client for the consumer to read, and
    // close() waits behind the retrieval.
    m_inRemoteDir = false;
    m_completed = false;
    m_connectCommand = m_ftp.connectToHost(m_ftp.address(), m_ftp.port());
    m_ftp.login();
    m_cdCommand = m_ftp.cd(m_remoteDir);
    m_currentCommand = m_ftp.get(m_remoteName, nullptr, QFtp::Binary, m_expectedSize, m_restartAt);
    m_ftp.close();
}

void PelFtpDownloadRequest::setBusyRetries(int retries, int firstDelayMs)
{
    m_busyRetries = qMax(0, retries);
    m_busyDelayMs = qMax(0, firstDelayMs);
}

bool PelFtpDownloadRequest::sessionOpen() const
{
    return m_ftp.state() != QFtp::Unconnected;
}

// A server that allows only so many sessions per client turns a new one
// away while the last one is still going away; a moment later it takes it.
void PelFtpDownloadRequest::handleConnectFinished(bool error)
{
    if (!error) {
        m_busyTries = 0;
        return;
    }
    if (!m_ftp.wasTurnedAway() || m_cancelled)
        return;
    const QString text = m_ftp.errorString();
    // With 3 retries allowed, the refusals report 2, 1 and 0 retries left, and a fourth one
    // reports -1.
    const int left = m_busyRetries - m_busyTries;
    if (left <= 0) {
        // The sequence is dropped and ends as any failed connection does;
        // the failure is the server's answer.
        m_busyTries = 0;
        emit serverBusy(m_id, text, -1);
        return;
    }
    ++m_busyTries;
    m_retryWaiting = true;
    m_retryDue = false;
    m_currentCommand = 0;
    // The first soon: most often the server was still counting the
    // session that had just ended.
    const int delay = m_busyTries == 1 ? m_busyDelayMs / 5 : (m_busyTries - 1) * m_busyDelayMs;
    pelCDebug(ftp).noquote() << "PelFtpDownloadRequest: server busy, retry" << m_busyTries << "in" << delay
                             << "ms:" << text;
    // Emitted before the timer is set, so a slot called directly can hold the retry before it
    // falls due.
    emit serverBusy(m_id, text, left - 1);
    QTimer::singleShot(delay, this, [this] {
        if (!m_retryWaiting)
            return;
        m_retryDue = true;
        if (!m_retryHeld)
            retryNow();
    });
}

void PelFtpDownloadRequest::releaseRetry()
{
    // Released before its delay is over, the retry still waits for the timer; released after it,
    // it runs at once.
    m_retryHeld = false;
    if (m_retryWaiting && m_retryDue)
        retryNow();
}

void PelFtpDownloadRequest::retryNow()
{
    m_retryWaiting = false;
    m_retryDue = false;
    if (m_cancelled)
        return;
    m_ftp.clearPendingCommands();
    queueSequence();
}

// A session that failed still says goodbye, so that a server which counts
// its sessions has one less when the next request comes.
void PelFtpDownloadRequest::closeSession()
{
    // An idle client without a connection has nothing to close.
    if (m_ftp.state() != QFtp::Unconnected || m_ftp.currentCommand() != QFtp::None)
        m_ftp.close();
}

int PelFtpDownloadRequest::restartRetrieval()
{
    m_bytesDone = 0;
    m_completed = false;
    m_retryWaiting = false;
    if (m_inRemoteDir && m_ftp.state() == QFtp::LoggedIn && !m_ftp.repliesOwed()) {
        m_currentCommand = m_ftp.get(m_remoteName, nullptr, QFtp::Binary, m_expectedSize, m_restartAt);
        m_ftp.close();
    } else {
        m_ftp.clearPendingCommands();
        queueSequence();
    }
    return m_currentCommand;
}

void PelFtpDownloadRequest::cancel()
{
    // Set before complete() is emitted: a cancelled request completes without error, and only
    // wasCancelled() tells it from a success.
    m_cancelled = true;
    m_retryWaiting = false;
    m_ftp.clearPendingCommands();
    m_ftp.abort();
    m_currentCommand = 0;
    // Lets handleStateChange() announce the end of the session that closeSession() brings about.
    m_completed = true;
    closeSession();
    emit complete(m_id, false);
}

void PelFtpDownloadRequest::failWith(const QString& text)
{
    if (!m_started) {
        m_localError = text;
        return;
    }
    // Reached when a slot of retrieved() cannot store the data. The zeroed command id tells
    // handleCommandFinished(), still on the stack, not to report a success as well.
    if (m_storing) {
        // The retrieval is over; the close queued behind it still runs.
        m_currentCommand = 0;
        reportFailure(text);
        return;
    }
    m_retryWaiting = false;
    m_ftp.clearPendingCommands();
    m_ftp.abort();
    m_currentCommand = 0;
    closeSession();
    reportFailure(text);
}

void PelFtpDownloadRequest::reportFailure(const QString& text)
{
    m_completed = true;
    m_lastError = text;
    emit failed(m_id, text);
    emit complete(m_id, true);
}

void PelFtpDownloadRequest::handleCommandFinished(int cmdId, bool error)
{
    if (cmdId == m_cdCommand && m_cdCommand)
        m_inRemoteDir = !error;
    // A failed connection is not reported as failed() here; a retry or serverBusy() may follow
    // from handleConnectFinished().
    if (cmdId == m_connectCommand && m_connectCommand) {
        handleConnectFinished(error);
        return;
    }
    if (m_currentCommand == 0 || cmdId != m_currentCommand)
        return;
    m_completed = true;
    if (error) {
        m_lastError = m_ftp.errorString();
        closeSession();
        emit failed(m_id, m_lastError);
    } else {
        m_storing = true;
        emit retrieved(m_id);
        m_storing = false;
        if (m_currentCommand != cmdId)
            return; // not stored: failWith() reported it
    }
    emit complete(m_id, error);
}

void PelFtpDownloadRequest::handleDownloadProgress(int64_t done, int64_t total)
{
    m_bytesDone = done;
    m_totalBytes = total;
    emit progress(m_id, done, total);
}

void PelFtpDownloadRequest::handleStateChange(int state)
{
    if (state == QFtp::Unconnected)
        m_inRemoteDir = false;
    // A slot of newState() may delete this request, so the members are read again only while the
    // guard holds. Without m_completed, a connection lost between retries would count as the
    // session's end.
    QPointer<PelFtpDownloadRequest> guard(this);
    emit newState(m_id, state);
    if (guard && state == QFtp::Unconnected && m_completed)
        emit sessionEnded(m_id);
}

void PelFtpDownloadRequest::handleDone(bool error)
{
    if (error) {
        m_lastError = m_ftp.errorString();
        emit failed(m_id, m_lastError);
        pelCDebug(ftp).noquote() << "PelFtpDownloadRequest::handleDone: FTP ERROR: " + m_lastError;
    }
    pelCDebug(ftp).noquote() << "PelFtpDownloadRequest::handleDone: complete emitted for " + QString::number(m_id);
    emit complete(m_id, error);
}
