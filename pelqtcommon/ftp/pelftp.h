// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelmetatypes.h"
#include "pelnethostinfo.h"
#include "qftp.h"

#include <QString>

// An FTP client bound to one device's network settings.
class PELQTCOMMON_EXPORT PelFtp : public QFtp
{
    Q_OBJECT
public:
    // The device's file service.
    static constexpr quint16 DefaultPort = 21;
    // The folder, relative to where a session starts, that holds the
    // device's recordings.
    static QString dataFolder() { return QStringLiteral("Data"); }

    explicit PelFtp(PelNetHostInfo info);
    // A dotted IPv4 address; anything else leaves the address 0.0.0.0.
    explicit PelFtp(const QString& address);

    PelNetHostInfo hostInfo() const { return m_hostInfo; }
    void setHostInfo(PelNetHostInfo info) { m_hostInfo = info; }

    // The port the users of this client connect to (21 unless told otherwise,
    // for servers that cannot run on the standard port).
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }

    // The address in dotted form.
    QString address() const;

private:
    PelNetHostInfo m_hostInfo;
    quint16 m_port = DefaultPort;
};
