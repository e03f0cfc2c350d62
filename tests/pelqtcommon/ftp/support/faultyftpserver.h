// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server (pyftpdlib, from Debian) that misbehaves on request:
// a transfer cut halfway once, PASV refused, SIZE refused, a control
// connection that goes silent after the data. Placed like VsftpdServer.
// The script is faultyftpd.py beside this file.
class FaultyFtpServer
{
public:
    struct Faults
    {
        Faults() { }
        bool cutOnce = false;
        bool epsvOnly = false;
        bool noSize = false;
        bool muteAfterData = false;
    };

    FaultyFtpServer() = default;
    ~FaultyFtpServer();
    FaultyFtpServer(const FaultyFtpServer&) = delete;
    FaultyFtpServer& operator=(const FaultyFtpServer&) = delete;

    // Whether pyftpdlib is installed.
    static bool available();

    bool start(const QString& root, const QString& address, quint16 port = 21, const Faults& faults = Faults());
    void stop();

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // "REST name offset" for each retrieval asked, "SENT name bytes" for
    // each that ended, in order.
    QStringList events() const;

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    QString m_address;
    quint16 m_port = 0;
    QString m_error;
};
