// SPDX-License-Identifier: MIT
#include "pelftpdownloadhandler.h"

#include "pelftpdownloadrequest.h"
#include "pelftpname.h"
#include "pelqtdiagnostics.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Renames without replacing what is there; EEXIST when something is.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing name.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// A regular file of this user's, not reached through a link.
bool ownRegularFile(const QByteArray& path, qint64* size = nullptr)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (size)
        *size = qint64(st.st_size);
    return true;
}

} // namespace

PelFtpDownloadHandler::PelFtpDownloadHandler(PelFtpDownloadRequest* request)
    : m_request(request)
{
    const QString problem = request->localNameProblem();
    if (!problem.isEmpty()) {
        // Nothing is created: the request reports the refusal when started.
        request->failWith(problem);
    } else if (!openFile()) {
        return;
    }
    connect(request, &PelFtpDownloadRequest::readyRead, this, &PelFtpDownloadHandler::readFtpData);
    connect(request, &PelFtpDownloadRequest::retrieved, this, &PelFtpDownloadHandler::storeRetrieved);
    connect(request, &PelFtpDownloadRequest::restartAnswered, this,
        [this](int32_t, qint64 offset) { restartAnswered(offset); });
}

PelFtpDownloadHandler::~PelFtpDownloadHandler()
{
    putAside();
}

int32_t PelFtpDownloadHandler::requestId() const
{
    return m_request->requestId();
}

bool PelFtpDownloadHandler::openFile()
{
    m_finalPath = PelFtpName::localPath(m_request->localPath());
    m_partialPath = m_finalPath + ".partial";
    m_request->setRestartAt(0);
    // Refused before a byte is fetched, not after the whole file came.
    const QString refusal = m_request->replacesExisting() ? replaceProblem() : QString();
    if (!refusal.isEmpty()) {
        reportFileError(refusal);
        return false;
    }
    if (m_request->keepsPartial() && (continuePartial() || createWorkingFile(true)))
        return true;
    if (m_fd < 0 && createWorkingFile(false))
        return true;
    return false;
}

// What an earlier attempt left is continued, if it is a file of ours.
bool PelFtpDownloadHandler::continuePartial()
{
    qint64 size = 0;
    if (!ownRegularFile(m_partialPath, &size) || size <= 0)
        return false;
    // Not blocking on a pipe put there meanwhile, not following a link.
    const int fd = ::open(m_partialPath.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    m_fd = fd;
    m_workPath = m_partialPath;
    m_workName = m_request->localPath() + QStringLiteral(".partial");
    m_workIsPartial = true;
    m_created = true;
    m_written = qint64(st.st_size);
    m_continuedFrom = m_written;
    m_request->setRestartAt(m_written);
    pelCDebug(ftp).noquote() << "PelFtpDownloadHandler: continuing" << m_workName << "from" << m_written;
    return true;
}

// Created new, so that nothing else can be written through the name: the
// ".partial" name when it is free, else a hidden name of its own.
bool PelFtpDownloadHandler::createWorkingFile(bool partialName)
{
    for (int attempt = 0; attempt < (partialName ? 1 : 16); ++attempt) {
        QString name;
        QByteArray path;
        if (partialName) {
            name = m_request->localPath() + QStringLiteral(".partial");
            path = m_partialPath;
        } else {
            // Short enough that the working name fits where the final one does.
            name = m_request->localDir() + QLatin1Char('/') +
                QStringLiteral(".%1.%2.part")
                    .arg(m_request->localName().left(40))
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            path = PelFtpName::localPath(name);
        }
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_workName = name;
            m_workPath = path;
            m_workIsPartial = partialName;
            m_created = true;
            m_written = 0;
            return true;
        }
        const int err = errno;
        if (err != EEXIST) {
            reportFileError(tr("Cannot open \"%1\" for writing: %2").arg(m_request->localPath(), systemError(err)));
            return false;
        }
    }
    if (!partialName)
        reportFileError(tr("Cannot open \"%1\" for writing: no free working name").arg(m_request->localPath()));
    return false;
}

void PelFtpDownloadHandler::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void PelFtpDownloadHandler::reportFileError(const QString& text)
{
    pelCDebug(ftp).noquote() << "PelFtpDownloadHandler:" << text;
    closeFile();
    // From the event loop: the handler may still be under construction, and
    // whoever listens connects after creating it.
    QTimer::singleShot(0, this, &PelFtpDownloadHandler::fileError);
    m_request->failWith(text);
}

// The server sends the whole file after all: what the working file holds
// is not its beginning any more. A .partial stays as it is (it may be
// longer than what this attempt gets), the new bytes go to a file of their
// own.
void PelFtpDownloadHandler::restartAnswered(qint64 offset)
{
    if (m_fd < 0 || offset == m_written)
        return;
    pelCDebug(ftp).noquote() << "PelFtpDownloadHandler: restart at" << m_written << "refused; the file comes whole";
    m_continuedFrom = 0;
    if (m_workIsPartial) {
        closeFile();
        m_created = false; // the .partial is kept as it is
        createWorkingFile(false);
    } else if (::ftruncate(m_fd, 0) == 0) {
        m_written = 0;
    } else {
        reportFileError(tr("Writing \"%1\" failed: %2").arg(m_request->localPath(), systemError(errno)));
    }
}

void PelFtpDownloadHandler::readFtpData()
{
    if (m_paused || m_cancelled)
        return;
    const QByteArray data = m_request->ftp()->readAll();
    if (data.isEmpty() || m_fd < 0)
        return;
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The final name is what the user knows; the working name is
            // gone by the time they read this.
            reportFileError(
                tr("Writing \"%1\" failed: %2").arg(m_request->localPath(), systemError(n < 0 ? errno : ENOSPC)));
            return;
        }
        p += n;
        left -= n;
        m_written += n;
    }
}

// Why the final name must not be replaced, or an empty text: only a
// regular file of the user's is, never a link, a pipe or a device.
QString PelFtpDownloadHandler::replaceProblem() const
{
    struct stat st;
    if (::lstat(m_finalPath.constData(), &st) != 0)
        return QString();
    const QString path = m_request->localPath();
    if (S_ISLNK(st.st_mode))
        return tr("Not replacing \"%1\": it is a symbolic link").arg(path);
    if (!S_ISREG(st.st_mode))
        return tr("Not replacing \"%1\": it is not a regular file").arg(path);
    if (st.st_uid != ::geteuid())
        return tr("Not replacing \"%1\": it belongs to another user").arg(path);
    return QString();
}

// The retrieval is whole: the working file takes the final name. Failing
// here fails the request, before anyone hears of a success.
void PelFtpDownloadHandler::storeRetrieved()
{
    if (m_paused || m_cancelled || m_fd < 0)
        return;
    readFtpData();
    if (m_fd < 0)
        return; // the write failed and was reported
    closeFile();
    int err = 0;
    QString refusal;
    if (!m_request->replacesExisting()) {
        err = renameNoReplace(m_workPath, m_finalPath);
    } else {
        refusal = replaceProblem();
        if (refusal.isEmpty())
            err = ::rename(m_workPath.constData(), m_finalPath.constData()) == 0 ? 0 : errno;
    }
    if (refusal.isEmpty() && err == 0) {
        m_stored = true;
        // Whole now: what an earlier attempt left has served its turn.
        if (!m_workIsPartial && ownRegularFile(m_partialPath))
            ::unlink(m_partialPath.constData());
        return;
    }
    if (refusal.isEmpty())
        refusal = err == EEXIST ? tr("Not replacing \"%1\": the file exists").arg(m_request->localPath())
                                : tr("Storing \"%1\" failed: %2").arg(m_request->localPath(), systemError(err));
    m_request->failWith(refusal);
}

// What a download that did not succeed leaves: nothing, or its bytes
// under a name that says they are not the whole file, the longer of what
// this attempt and an earlier one got.
void PelFtpDownloadHandler::putAside()
{
    closeFile();
    if (m_stored || !m_created)
        return;
    m_created = false;
    if (m_request->keepsPartial() && m_written > 0) {
        if (m_workIsPartial)
            return;
        qint64 earlier = 0;
        struct stat st;
        const bool free = ::lstat(m_partialPath.constData(), &st) != 0 && errno == ENOENT;
        if (free || (ownRegularFile(m_partialPath, &earlier) && earlier < m_written)) {
            if (::rename(m_workPath.constData(), m_partialPath.constData()) == 0)
                return;
        }
    }
    ::unlink(m_workPath.constData());
}

void PelFtpDownloadHandler::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    m_request->ftp()->clearPendingCommands();
    m_request->ftp()->abort();
    closeFile();
}

// Continued from where the pause left it, when the server allows.
void PelFtpDownloadHandler::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_workPath.isEmpty()) {
        // The name was refused: there is nothing to write to.
        m_request->failWith(m_request->localNameProblem());
        return;
    }
    const int fd = ::open(m_workPath.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        reportFileError(tr("Cannot open \"%1\" for writing: %2").arg(m_request->localPath(), systemError(err)));
        return;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    m_fd = fd;
    m_written = qint64(st.st_size);
    m_request->setRestartAt(m_written);
    m_request->restartRetrieval();
}

void PelFtpDownloadHandler::cancel()
{
    m_request->cancel();
    m_cancelled = true;
    putAside();
}

void PelFtpDownloadHandler::handleDownloadComplete(int32_t id, bool error)
{
    Q_UNUSED(id)
    if (m_paused)
        return;
    if (!error)
        pelCDebug(ftp).noquote() << "PelFtpDownloadHandler::handleDownloadComplete: Download complete from"
                                 << m_request->ftp()->address();
    else
        pelCDebug(ftp).noquote() << "Download Error: " + m_request->lastError();
    putAside();
}
