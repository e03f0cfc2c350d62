/*
 * Runs a real vsftpd for the length of a test. start() writes a configuration into a temporary
 * folder, launches the daemon through setpriv and returns once a TCP connection to it succeeds;
 * stop() kills the daemon and the processes below it. VANTOR_SIM_NETNS decides the setting: when
 * it is set, the address is first added inside that network namespace and the daemon runs there,
 * otherwise loopback is used. The static helpers work on the process or address passed in.
 */
#include "vsftpdserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <csignal>

namespace {
QString simNetns() { return qEnvironmentVariable("VANTOR_SIM_NETNS"); }
}

VsftpdServer::~VsftpdServer()
{
    // QProcess would kill only the listener when destroyed; stop() reaches the session processes
    // too.
    stop();
}

bool VsftpdServer::onLan()
{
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
    // "replace" also succeeds when the address is already there, so a server can be started again
    // on the same one. error must not be null: it is written on failure.
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-n"), simNetns(), QStringLiteral("addr"),
                                    QStringLiteral("replace"), address + QStringLiteral("/32"),
                                    QStringLiteral("dev"),
                                    qEnvironmentVariable("VANTOR_SIM_IFACE", QStringLiteral("vsim0"))});
    ip.waitForFinished(5000);
    if (ip.exitCode() != 0) {
        *error = QStringLiteral("ip addr: ") + QString::fromLocal8Bit(ip.readAllStandardError());
        return false;
    }
    return true;
}

bool VsftpdServer::start(const QString& root, const QString& address, quint16 port,
                         const Options& options)
{
    // Ends an earlier run of this object first, which frees its port and lets m_process be started
    // again.
    stop();
    m_address = address;
    m_port = port;
    if (!m_configDir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    if (onLan() && !addAddressOnLan(address, &m_error))
        return false;

    const QString conf = m_configDir.filePath(QStringLiteral("vsftpd-%1.conf").arg(address));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = f.errorString();
        return false;
    }
    QTextStream out(&f);
    // background=NO keeps the listener as the process QProcess started; if it detached, its pid
    // would be lost to sessionPids() and killTree().
    out << "listen=YES\nlisten_ipv6=NO\nbackground=NO\n"
        << "listen_address=" << address << "\nlisten_port=" << port << "\n"
        << "anonymous_enable=YES\n"
        << "local_enable=NO\nwrite_enable=NO\n"
        << "no_anon_password=" << (options.anonymous ? "YES" : "NO") << "\n"
        << "anon_root=" << root << "\n"
        << "pasv_enable=YES\nport_enable=NO\nuse_localtime=NO\n"
        << "secure_chroot_dir=/var/run/vsftpd/empty\nseccomp_sandbox=NO\n"
        << "xferlog_enable=NO\nsyslog_enable=NO\n"
        << "vsftpd_log_file=" << m_configDir.filePath(QStringLiteral("vsftpd.log")) << "\n"
        << "ftpd_banner=Recorder file service\n"
        << "max_clients=0\nmax_per_ip=0\n";
    if (!options.anonymous) {
        // Anonymous logins pass only with a password from a list that no
        // client knows: every login is refused.
        const QString allowed = m_configDir.filePath(QStringLiteral("passwords-%1").arg(address));
        QFile list(allowed);
        if (list.open(QIODevice::WriteOnly))
            list.write("nobody-knows-this@recorder\n");
        out << "secure_email_list_enable=YES\nemail_password_file=" << allowed << "\n";
    }
    if (options.maxRate > 0)
        out << "anon_max_rate=" << options.maxRate << "\n";
    // The text must be on disk before the daemon starts and reads it, and the stream must be
    // flushed while the file is still open.
    out.flush();
    f.close();

    const QStringList args = launchPrefix() + QStringList{QStringLiteral("/usr/sbin/vsftpd"), conf};
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("setpriv"), args);
    // This only shows that setpriv was launched; whether vsftpd serves is settled by the wait
    // below.
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    if (!waitUntilAccepting(m_process, m_address, m_port, 10000)) {
        m_error = QStringLiteral("vsftpd does not accept on %1:%2").arg(address).arg(port);
        stop();
        return false;
    }
    return true;
}

QStringList VsftpdServer::launchPrefix()
{
    // The server dies with the test, however the test ends.
    QStringList args{QStringLiteral("--pdeathsig"), QStringLiteral("KILL")};
    if (onLan())
        args << QStringLiteral("ip") << QStringLiteral("netns") << QStringLiteral("exec") << simNetns();
    return args;
}

bool VsftpdServer::waitUntilAccepting(const QProcess& process, const QString& address, quint16 port,
                                      int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        // A daemon that gave up, for instance over its configuration, ends the wait at once
        // instead of using up the deadline.
        if (process.state() != QProcess::Running)
            return false;
        QTcpSocket probe;
        probe.connectToHost(address, port);
        // Long enough for the tests' slow links too.
        if (probe.waitForConnected(3000)) {
            probe.waitForReadyRead(2000); // the banner: a session is served
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

QList<qint64> VsftpdServer::sessionPids() const
{
    return descendants(m_process.processId());
}

QList<qint64> VsftpdServer::descendants(qint64 pid)
{
    QList<qint64> pids;
    if (!pid)
        return pids;
    // Direct children of the listener are the sessions; each may have a
    // child of its own that does the work once logged in.
    QList<qint64> todo{pid};
    // Breadth first: a listener with children 11 and 12, where 11 has child 13, gives 11, 12, 13.
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeFirst();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        // A process may end while the tree is walked; its entry is then gone and it is passed
        // over.
        if (!children.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> list = children.readAll().simplified().split(' ');
        for (const QByteArray& c : list) {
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
    // The descendants are collected before the listener dies, since orphans get a new parent and
    // could no longer be found from its pid.
    for (const qint64 p : descendants(process.processId()))
        ::kill(pid_t(p), SIGKILL);
    process.kill();
    process.waitForFinished(5000);
}
