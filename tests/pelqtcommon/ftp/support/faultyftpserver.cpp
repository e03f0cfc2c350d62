// SPDX-License-Identifier: MIT
#include "faultyftpserver.h"

#include "vsftpdserver.h"

#include <QFile>
#include <QFileInfo>

namespace {
const char* const kPython = "/usr/bin/python3";
}

// The process is stopped while m_dir, where its event log is written, still exists.
FaultyFtpServer::~FaultyFtpServer()
{
    stop();
}

bool FaultyFtpServer::available()
{
    // Looks only where Debian's package puts the module; a copy installed elsewhere is not found.
    return QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyftpdlib/__init__.py"));
}

// Stops an earlier server first, then starts the script and waits until it accepts. On a LAN the
// address is added before the launch, since the server can bind only to an address the machine
// has.
bool FaultyFtpServer::start(const QString& root, const QString& address, quint16 port, const Faults& faults)
{
    stop();
    m_address = address;
    m_port = port;
    if (VsftpdServer::onLan() && !VsftpdServer::addAddressOnLan(address, &m_error))
        return false;
    // The prefix holds the arguments of setpriv, so the interpreter and its script must come after
    // it.
    QStringList args = VsftpdServer::launchPrefix();
    args << QString::fromLatin1(kPython)
         << qEnvironmentVariable("VANTOR_SOURCE_DIR") + QStringLiteral("/tests/pelqtcommon/ftp/support/faultyftpd.py")
         << QStringLiteral("--root") << root << QStringLiteral("--address") << address << QStringLiteral("--port")
         << QString::number(port) << QStringLiteral("--log") << m_dir.filePath(QStringLiteral("events"));
    if (faults.cutOnce)
        args << QStringLiteral("--cut-once");
    if (faults.epsvOnly)
        args << QStringLiteral("--epsv-only");
    if (faults.noSize)
        args << QStringLiteral("--no-size");
    if (faults.muteAfterData)
        args << QStringLiteral("--mute-after-data");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("setpriv"), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // waitForStarted covers only the launch of setpriv. The script still has to load and bind,
    // which gets up to 15 seconds.
    QString why;
    if (!VsftpdServer::waitUntilAccepting(m_process, address, port, 15000, &why)) {
        m_error = QStringLiteral("pyftpdlib on %1:%2 %3").arg(address).arg(port).arg(why);
        stop();
        return false;
    }
    return true;
}

void FaultyFtpServer::stop()
{
    VsftpdServer::killTree(m_process);
}

QStringList FaultyFtpServer::events() const
{
    // Read afresh on each call, so the list holds what was logged so far; no log yet gives an
    // empty list.
    QFile f(m_dir.filePath(QStringLiteral("events")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
