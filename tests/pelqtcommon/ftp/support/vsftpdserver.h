#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real vsftpd serving a directory anonymously, started with a generated
// configuration. In a test on the private LAN the server runs in the
// simulator's namespace on a recorder address of its own; elsewhere it
// listens on a loopback address of the test's own namespace.
class VsftpdServer
{
public:
    struct Options
    {
        Options() {}
        bool anonymous = true;
        qint64 maxRate = 0; // bytes per second, 0 = unlimited
    };

    VsftpdServer() = default;
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    // Serves root on address:port and waits until the server accepts.
    bool start(const QString& root, const QString& address, quint16 port = 21,
               const Options& options = Options());
    void stop();

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    // The processes serving the current sessions, one per connection.
    QList<qint64> sessionPids() const;

    static bool onLan();
    // The k-th recorder address (1 = first): on the private LAN from its
    // fleet range, otherwise 127.0.1.k.
    static QString recorderAddress(int k);

    // For the other servers of the tests, started the same way.
    static bool addAddressOnLan(const QString& address, QString* error);
    // Arguments of setpriv before the server's own command line: the server
    // dies with the test and runs where the recorders are.
    static QStringList launchPrefix();
    static bool waitUntilAccepting(const QProcess& process, const QString& address, quint16 port,
                                   int msecs);
    // Every process below the server's, the sessions first.
    static QList<qint64> descendants(qint64 pid);
    static void killTree(QProcess& process);

private:

    QProcess m_process;
    QTemporaryDir m_configDir;
    QString m_address;
    quint16 m_port = 0;
    QString m_error;
};
