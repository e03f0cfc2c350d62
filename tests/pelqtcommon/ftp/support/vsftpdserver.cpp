// SPDX-License-Identifier: MIT
#include "vsftpdserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>

#include <pwd.h>

namespace {
// Runs a real vsftpd as a child process from a configuration written into a temporary folder, and
// answers for its readiness, its sessions and its log. start() takes down an earlier server,
// checks what the new one needs, writes the configuration, launches through setpriv and succeeds
// only after a probe was greeted with 220 and the probe's session has gone. The static helpers
// work on a process or address passed in. Sessions are found by walking /proc down from the
// server's process id, and stop() kills the same tree. VANTOR_SIM_NETNS decides between a network
// namespace and loopback addresses.
QString simNetns()
{
    return qEnvironmentVariable("VANTOR_SIM_NETNS");
}
} // namespace

VsftpdServer::~VsftpdServer()
{
    stop();
}

QString VsftpdServer::ftpdDir()
{
    return qEnvironmentVariable("VANTOR_FTPD_DIR", QStringLiteral("/var/cache/vantor/ftpd"));
}

QString VsftpdServer::binary()
{
    for (const QString& path :
        {ftpdDir() + QStringLiteral("/vsftpd/usr/sbin/vsftpd"), QStringLiteral("/usr/sbin/vsftpd")}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QString();
}

bool VsftpdServer::onLan()
{
    // An unset variable reads as an empty string too, so unset and empty both mean loopback.
    return !simNetns().isEmpty();
}

QString VsftpdServer::recorderAddress(int k)
{
    if (!onLan())
        return QStringLiteral("127.0.1.%1").arg(k);
    const QHostAddress base(qEnvironmentVariable("VANTOR_FLEET_BASE", QStringLiteral("10.77.1.1")));
    return QHostAddress(base.toIPv4Address() + quint32(k - 1)).toString();
}

bool VsftpdServer::addAddressOnLan(const QString& address, QString* error)
{
    QProcess ip;
    // With "replace", an address left on the interface by an earlier start is no error, as it
    // would be with "add". The /32 adds this one address and no subnet.
    ip.start(QStringLiteral("ip"),
        {QStringLiteral("-n"), simNetns(), QStringLiteral("addr"), QStringLiteral("replace"),
            address + QStringLiteral("/32"), QStringLiteral("dev"),
            qEnvironmentVariable("VANTOR_SIM_IFACE", QStringLiteral("vsim0"))});
    ip.waitForFinished(5000);
    if (ip.exitCode() != 0) {
        *error = QStringLiteral("ip addr: ") + QString::fromLocal8Bit(ip.readAllStandardError());
        return false;
    }
    return true;
}

bool VsftpdServer::start(const QString& root, const QString& address, quint16 port, const Options& options)
{
    // A second start() on the same object replaces its server. Without this the old one could
    // still hold the address, and portIsFree() below would refuse the new one.
    stop();
    m_address = address;
    m_port = port;
    const QString program = binary();
    if (program.isEmpty()) {
        m_error = QStringLiteral("vsftpd is not unpacked in %1 (tools/dev/setup does it)").arg(ftpdDir());
        return false;
    }
    // The configuration leaves ftp_username at vsftpd's default, "ftp", so anonymous sessions need
    // that account.
    if (!::getpwnam("ftp")) {
        m_error = QStringLiteral("there is no \"ftp\" account for anonymous sessions (tools/dev/setup adds it)");
        return false;
    }
    if (!m_configDir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    // The empty folder each session is shut into before login. Debian's
    // own is made at boot, which a chroot or container never has.
    const QString empty = m_configDir.filePath(QStringLiteral("empty"));
    if (!QDir().mkpath(empty)) {
        m_error = QStringLiteral("cannot make ") + empty;
        return false;
    }
    // Has to come before the launch: vsftpd can bind listen_address only once the interface
    // carries it.
    if (onLan() && !addAddressOnLan(address, &m_error))
        return false;
    if (!portIsFree(address, port, &m_error))
        return false;

    const QString conf = m_configDir.filePath(QStringLiteral("vsftpd-%1.conf").arg(address));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = f.errorString();
        return false;
    }
    // A restart uses the same folder, and logged() would otherwise count lines of the server
    // before.
    QFile::remove(logPath());
    QTextStream out(&f);
    // background=NO keeps the listener in the process that m_process watches; if it forked away,
    // sessionPids() and stop() would look below the wrong id. vsftpd accepts no spaces around the
    // equals signs.
    out << "listen=YES\nlisten_ipv6=NO\nbackground=NO\n"
        << "listen_address=" << address << "\nlisten_port=" << port << "\n"
        << "anonymous_enable=YES\n"
        << "local_enable=NO\nwrite_enable=NO\n"
        << "no_anon_password=" << (options.anonymous ? "YES" : "NO") << "\n"
        << "anon_root=" << root << "\n"
        << "pasv_enable=YES\nport_enable=NO\nuse_localtime=NO\n"
        << "secure_chroot_dir=" << empty << "\nseccomp_sandbox=NO\n"
        << "xferlog_enable=" << (options.logCommands ? "YES\nlog_ftp_protocol=YES" : "NO") << "\nsyslog_enable=NO\n"
        << "vsftpd_log_file=" << logPath() << "\n"
        << "ftpd_banner=Recorder file service\n"
        << "max_clients=0\nmax_per_ip=" << options.maxPerIp << "\n";
    if (!options.anonymous) {
        // Anonymous logins pass only with a password from a list that no
        // client knows: every login is refused.
        const QString allowed = m_configDir.filePath(QStringLiteral("passwords-%1").arg(address));
        QFile list(allowed);
        if (list.open(QIODevice::WriteOnly))
            list.write("nobody-knows-this@recorder\n");
        // Takes effect only together with no_anon_password=NO above; otherwise no password is
        // asked for that could be checked against the list.
        out << "secure_email_list_enable=YES\nemail_password_file=" << allowed << "\n";
    }
    if (options.maxRate > 0)
        out << "anon_max_rate=" << options.maxRate << "\n";
    // The file must be complete before the launch, since vsftpd reads it as it starts.
    out.flush();
    f.close();

    // The command line becomes setpriv, its options, on the LAN "ip netns exec" with the
    // namespace, then vsftpd and its configuration. Each of these replaces itself with the next,
    // so the process id of m_process ends up as the listener's.
    const QStringList args = launchPrefix() + QStringList {program, conf};
    // The server's error output goes straight to the test's, which is where "its messages are
    // above" in waitUntilAccepting() points.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("setpriv"), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    QString why;
    if (!waitUntilAccepting(m_process, m_address, m_port, 10000, &why)) {
        m_error = QStringLiteral("vsftpd on %1:%2 %3").arg(address).arg(port).arg(why);
        // A server that greeted wrongly is still running and would keep the address from the next
        // start.
        stop();
        return false;
    }
    // The probe's session counts against max_per_ip until its process has
    // gone: a test's first session could otherwise be turned away by it.
    if (!waitUntilNoSession(10000)) {
        m_error = QStringLiteral("vsftpd on %1:%2 keeps the probe's session open").arg(address).arg(port);
        stop();
        return false;
    }
    return true;
}

bool VsftpdServer::waitUntilNoSession(int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!sessionPids().isEmpty()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        // Doubles as the pause of 10 ms between two looks at /proc.
        m_process.waitForFinished(10);
    }
    return true;
}

QStringList VsftpdServer::launchPrefix()
{
    // The server dies with the test, however the test ends.
    QStringList args {QStringLiteral("--pdeathsig"), QStringLiteral("KILL")};
    if (onLan())
        args << QStringLiteral("ip") << QStringLiteral("netns") << QStringLiteral("exec") << simNetns();
    return args;
}

bool VsftpdServer::portIsFree(const QString& address, quint16 port, QString* error)
{
    QTcpSocket probe;
    probe.connectToHost(address, port);
    // A refused connection and 3 s without an answer both count as free.
    if (!probe.waitForConnected(3000))
        return true;
    *error = QStringLiteral("something accepts on %1:%2 already").arg(address).arg(port);
    return false;
}

bool VsftpdServer::waitUntilAccepting(
    QProcess& process, const QString& address, quint16 port, int msecs, QString* error)
{
    // Bounds the attempts to connect, not the reading of the greeting. It is checked after an
    // attempt, so there is at least one unless the process has already ended.
    QDeadlineTimer deadline(msecs);
    for (;;) {
        if (process.state() != QProcess::Running) {
            *error = QStringLiteral("ended at once (exit code %1; its messages are above)").arg(process.exitCode());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(address, port);
        // Long enough for the tests' slow links too.
        if (probe.waitForConnected(3000)) {
            // A server that cannot serve sessions still accepts; what it
            // says first tells.
            QByteArray greeting;
            // A server that accepts late still gets time to speak: with 1 s left of the deadline,
            // the line gets 5 s.
            const QDeadlineTimer line(qMax<qint64>(5000, deadline.remainingTime()));
            // The greeting may come in pieces, and stopping at the first would keep "500 OOPS: "
            // and lose the reason. A closed connection ends the loop as well.
            while (!greeting.contains('\n') && probe.waitForReadyRead(int(line.remainingTime())))
                greeting += probe.readAll();
            greeting += probe.readAll();
            probe.abort();
            if (greeting.startsWith("220"))
                return true;
            *error = greeting.isEmpty()
                ? QStringLiteral("accepts but says nothing")
                : QStringLiteral("greets with \"%1\"").arg(QString::fromLatin1(greeting.trimmed()));
            return false;
        }
        if (deadline.hasExpired()) {
            *error = QStringLiteral("does not accept within %1 s").arg(msecs / 1000);
            return false;
        }
        // Also how an ending server is noticed: its state follows only here.
        process.waitForFinished(50);
    }
}

QString VsftpdServer::logPath() const
{
    return m_configDir.filePath(QStringLiteral("vsftpd.log"));
}

QStringList VsftpdServer::log() const
{
    QFile f(logPath());
    // A log not written yet reads as no lines, so logged() gives 0.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int VsftpdServer::logged(const QString& text) const
{
    const QStringList lines = log();
    return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(text); }));
}

QList<qint64> VsftpdServer::sessionPids() const
{
    return descendants(m_process.processId());
}

// Walks the tree level by level and leaves out pid itself: listener 10 with sessions 11 and 12,
// and 13 below 11, gives 11, 12, 13. A QProcess that is not running has id 0, which gives an empty
// list.
QList<qint64> VsftpdServer::descendants(qint64 pid)
{
    QList<qint64> pids;
    if (!pid)
        return pids;
    // Direct children of the listener are the sessions; each may have a
    // child of its own that does the work once logged in.
    QList<qint64> todo {pid};
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeFirst();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        // A process may end between being listed and being looked at; its file is then gone and
        // the walk goes on without it.
        if (!children.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> list = children.readAll().simplified().split(' ');
        for (const QByteArray& c : list) {
            // Splitting an empty list of children still yields one empty element.
            if (c.isEmpty())
                continue;
            pids.append(c.toLongLong());
            todo.append(c.toLongLong());
        }
    }
    return pids;
}

void VsftpdServer::stop()
{
    killTree(m_process);
}

void VsftpdServer::killTree(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Collected while the parent lives: once it is dead, its children pass to another parent and
    // cannot be found from its id.
    for (const qint64 p : descendants(process.processId()))
        ::kill(pid_t(p), SIGKILL);
    process.kill();
    // A QProcess that has not finished cannot be started again, so the next start() depends on
    // this wait.
    process.waitForFinished(5000);
}
