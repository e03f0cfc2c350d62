// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real vsftpd serving a directory anonymously, started with a generated
// configuration and everything else it needs in a folder of its own, so
// that it runs on a machine that was never booted (a chroot, a container).
// In a test on the private LAN the server runs in the simulator's namespace
// on a recorder address of its own; elsewhere it listens on a loopback
// address of the test's own namespace.
class VsftpdServer
{
public:
    struct Options
    {
        Options() { }
        bool anonymous = true;
        qint64 maxRate = 0; // bytes per second, 0 = unlimited
        int maxPerIp = 0; // sessions per client address, 0 = unlimited
        bool logCommands = false; // every session and command in log()
    };

    VsftpdServer() = default;
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    // Serves root on address:port and waits until the server accepts.
    bool start(const QString& root, const QString& address, quint16 port = 21, const Options& options = Options());
    void stop();

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    // The processes serving the current sessions, one per connection.
    QList<qint64> sessionPids() const;
    // With Options::logCommands, what the server wrote of its sessions so
    // far: "CONNECT: Client ..." for each connection, "OK LOGIN: ..." for
    // each login, "FTP command: Client ..., \"RETR name\"" for each command.
    QStringList log() const;
    // The lines of log() that hold this text.
    int logged(const QString& text) const;

    // The folder tools/dev/setup unpacks the FTP servers into
    // (VANTOR_FTPD_DIR, default /var/cache/vantor/ftpd).
    static QString ftpdDir();
    // The vsftpd unpacked there, else an installed one; empty when neither.
    static QString binary();

    static bool onLan();
    // The k-th recorder address (1 = first): on the private LAN from its
    // fleet range, otherwise 127.0.1.k.
    static QString recorderAddress(int k);

    // For the other servers of the tests, started the same way.
    static bool addAddressOnLan(const QString& address, QString* error);
    // Arguments of setpriv before the server's own command line: the server
    // dies with the test and runs where the recorders are.
    static QStringList launchPrefix();
    // False when something accepts there already: a probe could not tell
    // it from the server about to start.
    static bool portIsFree(const QString& address, quint16 port, QString* error);
    // Until the server greets a connection as ready (220); false at once
    // when it ends or greets otherwise, with what it said in *error.
    static bool waitUntilAccepting(QProcess& process, const QString& address, quint16 port, int msecs, QString* error);
    // Every process below the server's, the sessions first.
    static QList<qint64> descendants(qint64 pid);
    // Until no session process is left below the listener.
    bool waitUntilNoSession(int msecs);
    static void killTree(QProcess& process);

private:
    QString logPath() const;

    QProcess m_process;
    QTemporaryDir m_configDir;
    QString m_address;
    quint16 m_port = 0;
    QString m_error;
};
