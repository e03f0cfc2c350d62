// SPDX-License-Identifier: MIT
#include "nevftpfilefinder.h"

#include "pelftpmetatypes.h"
#include "pelqtdiagnostics.h"

#include "pelftp.h"

#include <QDebug>
#include <utility>

NevFtpFileFinder::NevFtpFileFinder()
    : QObject(nullptr)
    , m_port(PelFtp::DefaultPort)
{
    registerFtpMetaTypes();
    // A child, so that what drives the finder can see how long it waits.
    m_collectTimer.setParent(this);
    m_collectTimer.setObjectName(QStringLiteral("timerCollect"));
    connect(&m_collectTimer, &QTimer::timeout, this, &NevFtpFileFinder::handleCollectTimeout);
}

NevFtpFileFinder::~NevFtpFileFinder()
{
    qDeleteAll(m_clients);
}

void NevFtpFileFinder::initialize()
{
    qDeleteAll(m_clients);
    m_clients.clear();
    m_finished = 0;
    m_collectTimer.stop();
    m_results.clear();
    m_stamps.clear();
}

void NevFtpFileFinder::findFilesInTimeRange(QStringList& addresses, QDateTime start, QDateTime end)
{
    m_finished = 0;
    m_start = std::move(start);
    m_end = std::move(end);
    for (const QString& address : addresses) {
        auto* ftp = new PelFtp(address);
        ftp->setPort(m_port);
        m_clients.append(ftp);
        pelCDebug(ftp).noquote() << "FTP List command prepared for " + address;
    }
    for (PelFtp* ftp : qAsConst(m_clients)) {
        // Clients of an earlier search are already connected; a second
        // connection would deliver each of their entries twice.
        connect(ftp, &QFtp::listInfo, this, &NevFtpFileFinder::handleListInfo, Qt::UniqueConnection);
        connect(ftp, &QFtp::done, this, &NevFtpFileFinder::handleFileListDone, Qt::UniqueConnection);
        ftp->connectToHost(ftp->address(), ftp->port());
        ftp->login();
        // Changing into the directory first makes a missing "Data" an error
        // on every server; some answer a listing of a missing path with an
        // empty one.
        ftp->cd(PelFtp::dataFolder());
        ftp->list();
        ftp->close();
    }
    m_collectTimer.setInterval(m_collectTimeout);
    m_collectTimer.start();
}

namespace {

// The number written by the digits of text at [from, from + n), or -1 when
// they are not all digits. Read by hand: the date parser of the library
// consults the time zone on every call, which costs more than the whole
// listing of a large folder.
int digits(const QString& text, int from, int n)
{
    int v = 0;
    for (int i = from; i < from + n; ++i) {
        const ushort c = text[i].unicode();
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

QDateTime NevFtpFileFinder::timeStampOf(const QString& name, QString* serial)
{
    QLatin1String ext;
    if (name.endsWith(QLatin1String(".wav")))
        ext = QLatin1String(".wav");
    else if (name.endsWith(QLatin1String(".txt")))
        ext = QLatin1String(".txt");
    else
        return QDateTime();
    const QList<QStringView> parts = QStringView(name).split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return QDateTime();
    if (serial)
        *serial = parts[0].mid(3).toString();
    const QString dateText = parts[1].toString();
    QString timeText = parts[2].toString();
    timeText.remove(ext);
    if (dateText.size() != 8 || timeText.size() != 6)
        return QDateTime();
    const QDate date(digits(dateText, 0, 4), digits(dateText, 4, 2), digits(dateText, 6, 2));
    const QTime time(digits(timeText, 0, 2), digits(timeText, 2, 2), digits(timeText, 4, 2));
    if (!date.isValid() || !time.isValid() || digits(dateText, 0, 8) < 0 || digits(timeText, 0, 6) < 0)
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

void NevFtpFileFinder::handleListInfo(const QUrlInfo& info)
{
    const QString name = info.name();
    if (!name.endsWith(QLatin1String(".wav")) && !name.endsWith(QLatin1String(".txt")))
        return;
    // A folder (or a device, a pipe) named like a recording is none; a
    // link may point at one.
    if (info.isDir() || (!info.isFile() && !info.isSymLink()))
        return;
    NevFtpStamp stamp;
    stamp.start = timeStampOf(name, &stamp.serial);
    // A name whose date or time does not read has no place in any range.
    if (stamp.start.isValid() && stamp.start >= m_start && stamp.start <= m_end) {
        pelCDebug(ftp).noquote() << "FILE (" + name + ") serial: " + stamp.serial +
                " Timestamp: " + stamp.start.toString();
        m_results.append(info);
        m_stamps.append(std::move(stamp));
    }
    m_collectTimer.start();
}

void NevFtpFileFinder::handleFileListDone(bool error)
{
    ++m_finished;
    if (error) {
        pelCDebug(ftp) << "List info error!!";
        if (auto* ftp = qobject_cast<PelFtp*>(sender()))
            emit listFailed(ftp->address(), ftp->errorString());
    }
    if (m_finished == m_clients.size()) {
        m_collectTimer.stop();
        emit filesFound(m_results);
    }
}

void NevFtpFileFinder::handleCollectTimeout()
{
    m_collectTimer.stop();
    if (!m_results.isEmpty())
        emit filesFound(m_results);
    emit timeout();
}
