#include "pelftpdownloadhandler.h"

#include "pelftpdownloadrequest.h"
#include "pelqtdiagnostics.h"

#include <QDebug>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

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
    const QFileInfo target(m_request->localPath());
    // A device or a pipe is no file of the user's to keep, and renaming
    // over it would replace it.
    m_direct = target.exists() && !target.isFile() && !target.isDir();
    if (m_direct) {
        m_file.setFileName(m_request->localPath());
        if (m_file.open(QIODevice::WriteOnly))
            return true;
    } else if (createWorkingFile()) {
        return true;
    }
    reportFileError(tr("Cannot open \"%1\" for writing: %2").arg(m_file.fileName(), m_file.errorString()));
    return false;
}

// A new name each time, created exclusively, so that nothing else can be
// written through it.
bool PelFtpDownloadHandler::createWorkingFile()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Short enough that the working name fits where the final one does.
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(m_request->localName().left(40))
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_file.setFileName(m_request->localDir() + QLatin1Char('/') + name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_created = true;
            return true;
        }
        if (!QFileInfo::exists(m_file.fileName()))
            return false;
    }
    return false;
}

void PelFtpDownloadHandler::reportFileError(const QString& text)
{
    pelCDebug(ftp).noquote() << "PelFtpDownloadHandler:" << text;
    m_file.close();
    // From the event loop: the handler may still be under construction, and
    // whoever listens connects after creating it.
    QTimer::singleShot(0, this, &PelFtpDownloadHandler::fileError);
    m_request->failWith(text);
}

void PelFtpDownloadHandler::readFtpData()
{
    if (m_paused || m_cancelled)
        return;
    const QByteArray data = m_request->ftp()->readAll();
    if (data.isEmpty())
        return;
    if (!m_file.isOpen())
        return;
    if (m_file.write(data) != data.size() || !m_file.flush())
        reportFileError(tr("Writing \"%1\" failed: %2").arg(m_file.fileName(), m_file.errorString()));
}

// The retrieval is whole: the working file takes the final name. Failing
// here fails the request, before anyone hears of a success.
void PelFtpDownloadHandler::storeRetrieved()
{
    if (m_paused || m_cancelled || !m_file.isOpen())
        return;
    readFtpData();
    if (!m_file.isOpen())
        return; // the write failed and was reported
    m_file.close();
    if (m_direct) {
        m_stored = true;
        return;
    }
    const QByteArray from = QFile::encodeName(m_file.fileName());
    const QByteArray to = QFile::encodeName(m_request->localPath());
    int err = 0;
    if (m_request->replacesExisting())
        err = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    else
        err = renameNoReplace(from, to);
    if (err == 0) {
        m_stored = true;
        return;
    }
    QFile::remove(m_file.fileName());
    m_created = false;
    m_request->failWith(err == EEXIST
                            ? tr("Not replacing \"%1\": the file exists").arg(m_request->localPath())
                            : tr("Storing \"%1\" failed: %2")
                                  .arg(m_request->localPath(), QString::fromLocal8Bit(std::strerror(err))));
}

// What a download that did not succeed leaves: nothing, or its bytes
// under a name that says they are not the whole file.
void PelFtpDownloadHandler::putAside()
{
    m_file.close();
    if (m_stored || !m_created)
        return;
    m_created = false;
    if (m_request->keepsPartial() && QFileInfo(m_file.fileName()).size() > 0) {
        const QString partial = m_request->localPath() + QStringLiteral(".partial");
        if (::rename(QFile::encodeName(m_file.fileName()).constData(),
                     QFile::encodeName(partial).constData()) == 0)
            return;
    }
    QFile::remove(m_file.fileName());
}

void PelFtpDownloadHandler::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    m_request->ftp()->clearPendingCommands();
    m_request->ftp()->abort();
    m_file.close();
}

void PelFtpDownloadHandler::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_file.fileName().isEmpty()) {
        // The name was refused: there is nothing to write to.
        m_request->failWith(m_request->localNameProblem());
        return;
    }
    // Emptied: the download starts again from its first byte.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_request->restartRetrieval();
    else
        reportFileError(tr("Cannot open \"%1\" for writing: %2").arg(m_file.fileName(), m_file.errorString()));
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
