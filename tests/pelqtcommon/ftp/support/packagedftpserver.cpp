// SPDX-License-Identifier: MIT
#include "packagedftpserver.h"

#include "vsftpdserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <pwd.h>

namespace {

// Anonymous sessions of pure-ftpd are served from the home of the "ftp"
// account, whatever the command line says.
QString ftpHome()
{
    // The result lives in static storage that a later lookup may overwrite, so the path is copied
    // at once. A missing account gives an empty string.
    const passwd* pw = ::getpwnam("ftp");
    return pw && pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

} // namespace

PackagedFtpServer::~PackagedFtpServer()
{
    stop();
}

QString PackagedFtpServer::name(Kind kind)
{
    return kind == PureFtpd ? QStringLiteral("pure-ftpd") : QStringLiteral("proftpd");
}

QString PackagedFtpServer::binary(Kind kind)
{
    // The name comes twice, as the package's own folder and as the program:
    // pure-ftpd/usr/sbin/pure-ftpd below the common folder.
    const QString path =
        VsftpdServer::ftpdDir() + QLatin1Char('/') + name(kind) + QStringLiteral("/usr/sbin/") + name(kind);
    return QFileInfo(path).isExecutable() ? path : QString();
}

// Writes a new configuration on each start and returns the command line that uses it, or an empty
// list with m_error set. m_address and m_port go into the file, so start sets them first. The pid,
// scoreboard and log files stay in m_configDir, apart from those of an installed proftpd.
QStringList PackagedFtpServer::proftpdArguments(const QString& root, qint64 maxRate)
{
    const QString conf = m_configDir.filePath(QStringLiteral("proftpd.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = f.errorString();
        return {};
    }
    QTextStream out(&f);
    out << "ServerType standalone\nServerName \"Recorder file service\"\n"
        << "DefaultAddress " << m_address << "\nPort " << m_port << "\nSocketBindTight on\n"
        << "UseIPv6 off\nUser nobody\nGroup nogroup\n"
        << "PidFile " << m_configDir.filePath(QStringLiteral("proftpd.pid")) << "\n"
        << "ScoreboardFile " << m_configDir.filePath(QStringLiteral("proftpd.scoreboard")) << "\n"
        << "SystemLog " << m_configDir.filePath(QStringLiteral("proftpd.log")) << "\n"
        << "DelayEngine off\nWtmpLog off\nUseReverseDNS off\nRequireValidShell off\n"
        << "UseFtpUsers off\nTransferLog none\nMaxInstances 200\n"
        << "<Anonymous " << root << ">\n"
        << "  User ftp\n  Group nogroup\n  UserAlias anonymous ftp\n  RequireValidShell off\n";
    // proftpd takes kilobytes per second with a fraction: 1536 becomes 1.5. The line has to stand
    // inside the Anonymous block, which is closed below.
    if (maxRate > 0)
        out << "  TransferRate RETR " << QString::number(maxRate / 1024.0, 'f', 1) << "\n";
    out << "  <Limit WRITE>\n    DenyAll\n  </Limit>\n</Anonymous>\n";
    out.flush();
    // The file is closed on return, before the daemon is launched to read it. -n keeps proftpd in
    // the foreground, so that it stays the process QProcess started.
    return {binary(Proftpd), QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"), conf};
}

// Builds a command that mounts root over the account's home and then becomes the daemon. The shell
// gets root and home as its first two arguments, drops them with shift and runs the rest through
// exec. Private propagation keeps the mount from showing outside the namespace.
QStringList PackagedFtpServer::pureFtpdArguments(const QString& root, qint64 maxRate)
{
    const QString home = ftpHome();
    // The home must exist as a folder, because a bind mount needs something to cover.
    if (home.isEmpty() || !QFileInfo(home).isDir()) {
        m_error = QStringLiteral("pure-ftpd serves the home of the \"ftp\" account, and there is none");
        return {};
    }
    // In a mount namespace of its own the server sees root as that home.
    QStringList args {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"),
        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""), QStringLiteral("sh"), root, home,
        binary(PureFtpd), QStringLiteral("-S"), m_address + QLatin1Char(',') + QString::number(m_port),
        QStringLiteral("-e"), QStringLiteral("-i"), QStringLiteral("-H"), QStringLiteral("-f"), QStringLiteral("none"),
        QStringLiteral("-g"), m_configDir.filePath(QStringLiteral("pure-ftpd.pid"))};
    // Here the rate is in whole kilobytes: 1536 becomes 1, and 500 becomes 1 instead of 0.
    if (maxRate > 0)
        args << QStringLiteral("-t") << QString::number(qMax<qint64>(1, maxRate / 1024));
    return args;
}

// Goes from the checks that need no process to the launch, and gives up at the first failure.
// m_address and m_port already hold the new values then.
bool PackagedFtpServer::start(const QString& root, const QString& address, quint16 port, qint64 maxRate)
{
    stop();
    m_address = address;
    m_port = port;
    if (binary(m_kind).isEmpty()) {
        m_error = name(m_kind) + QStringLiteral(" is not unpacked in ") + VsftpdServer::ftpdDir();
        return false;
    }
    if (!m_configDir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    // Comes before the port check, since nothing can bind to an address the machine does not have.
    if (VsftpdServer::onLan() && !VsftpdServer::addAddressOnLan(address, &m_error))
        return false;
    // A server already on this port would keep the new one from binding.
    if (!VsftpdServer::portIsFree(address, port, &m_error))
        return false;
    const QStringList daemon = m_kind == Proftpd ? proftpdArguments(root, maxRate) : pureFtpdArguments(root, maxRate);
    // The functions that build the arguments have already put the reason in m_error.
    if (daemon.isEmpty())
        return false;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("setpriv"), VsftpdServer::launchPrefix() + daemon);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // A started process is not yet a listening server; it gets up to 10 seconds to accept.
    QString why;
    if (!VsftpdServer::waitUntilAccepting(m_process, address, port, 10000, &why)) {
        m_error = QStringLiteral("%1 on %2:%3 %4").arg(name(m_kind), address).arg(port).arg(why);
        // Leaves no process behind that came up but never accepted.
        stop();
        return false;
    }
    return true;
}

void PackagedFtpServer::stop()
{
    VsftpdServer::killTree(m_process);
}
