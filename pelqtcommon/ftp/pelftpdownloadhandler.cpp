#include "pelftpdownloadhandler.h"

#include "pelftpdownloadrequest.h"

#include <QDebug>
#include <QTimer>

PelFtpDownloadHandler::PelFtpDownloadHandler(PelFtpDownloadRequest* request)
    : m_request(request)
{
    m_file.setFileName(request->localPath());
    const QString problem = request->localNameProblem();
    if (!problem.isEmpty()) {
        // Nothing is created: the request reports the refusal when started.
        request->failWith(problem);
    } else if (!openFile()) {
        return;
    }
    connect(request, &PelFtpDownloadRequest::readyRead, this, &PelFtpDownloadHandler::readFtpData);
}

PelFtpDownloadHandler::~PelFtpDownloadHandler()
{
    m_file.close();
}

int32_t PelFtpDownloadHandler::requestId() const
{
    return m_request->requestId();
}

bool PelFtpDownloadHandler::openFile()
{
    if (m_file.open(QIODevice::WriteOnly))
        return true;
    reportFileError(tr("Cannot open \"%1\" for writing: %2").arg(m_file.fileName(), m_file.errorString()));
    return false;
}

void PelFtpDownloadHandler::reportFileError(const QString& text)
{
    qDebug().noquote() << "PelFtpDownloadHandler:" << text;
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
    // Emptied: the download starts again from its first byte.
    if (openFile())
        m_request->restartRetrieval();
}

void PelFtpDownloadHandler::cancel()
{
    m_request->cancel();
    m_cancelled = true;
    m_file.close();
}

void PelFtpDownloadHandler::handleDownloadComplete(int32_t id, bool error)
{
    Q_UNUSED(id)
    if (m_paused)
        return;
    if (!error)
        qDebug().noquote() << "PelFtpDownloadHandler::handleDownloadComplete: Download complete from"
                           << m_request->ftp()->address();
    else
        qDebug().noquote() << "Download Error: " + m_request->lastError();
    m_file.close();
}
