// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// pure-ftpd or proftpd serving a directory anonymously, as Debian builds
// them. Debian's FTP servers exclude one another, so tools/dev/setup
// unpacks these two from their packages into a folder of their own
// (VANTOR_FTPD_DIR, default /var/cache/vantor/ftpd) instead of installing
// them. Placed like VsftpdServer: on a recorder address of the private LAN
// when there is one.
class PackagedFtpServer
{
public:
    enum Kind
    {
        PureFtpd,
        Proftpd
    };

    explicit PackagedFtpServer(Kind kind)
        : m_kind(kind)
    { }
    ~PackagedFtpServer();
    PackagedFtpServer(const PackagedFtpServer&) = delete;
    PackagedFtpServer& operator=(const PackagedFtpServer&) = delete;

    // Where the daemon is looked for; empty when it is not there.
    static QString binary(Kind kind);
    static QString name(Kind kind);

    // Serves root on address:port, at most maxRate bytes per second and
    // session (0 = unlimited); waits until the server accepts.
    bool start(const QString& root, const QString& address, quint16 port = 21, qint64 maxRate = 0);
    void stop();

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

private:
    QStringList proftpdArguments(const QString& root, qint64 maxRate);
    QStringList pureFtpdArguments(const QString& root, qint64 maxRate);

    Kind m_kind;
    QProcess m_process;
    QTemporaryDir m_configDir;
    QString m_address;
    quint16 m_port = 0;
    QString m_error;
};
