// SPDX-License-Identifier: MIT
#include "pelftp.h"

#include <QHostAddress>

PelFtp::PelFtp(PelNetHostInfo info)
    : QFtp(nullptr)
    , m_hostInfo(info)
{ }

PelFtp::PelFtp(const QString& address)
    : QFtp(nullptr)
{
    const QHostAddress parsed(address);
    bool isV4 = false;
    const quint32 ip = parsed.toIPv4Address(&isV4);
    if (isV4)
        m_hostInfo.setIpAddress(ip);
}

QString PelFtp::address() const
{
    return QString::fromStdString(m_hostInfo.ipAddress().toString());
}
