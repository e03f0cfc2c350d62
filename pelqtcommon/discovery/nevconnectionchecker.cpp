// SPDX-License-Identifier: MIT
#include "nevconnectionchecker.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

NevConnectionChecker::NevConnectionChecker(QObject* parent)
    : QObject(parent)
{ }

NevConnectionChecker::~NevConnectionChecker()
{
    m_closing = true;
    for (const QPointer<QObject>& object : m_pending)
        delete object.data();
}

void NevConnectionChecker::track(QObject* object)
{
    // Drop the entries of finished checks now and then, so a long session
    // does not collect dead pointers.
    if (m_pending.size() > 256)
        m_pending.removeAll(QPointer<QObject>());
    m_pending.append(object);
}

void NevConnectionChecker::checkPort(const NevDevice& device, NevPort port)
{
    const uint32_t ip = device.netHostInfo().ipAddress().toInt();
    if (ip == 0) {
        emit portStatus(device, port, NetStatusNoAddress);
        return;
    }

    // Socket and timer belong to their own connections and go through the
    // event loop; each report keeps a copy of the record, so the caller's
    // may change or vanish meanwhile.
    auto* socket = new QTcpSocket;
    connect(socket, &QTcpSocket::connected, this, [this, device, port] { emit portStatus(device, port, NetStatusOk); });
    connect(socket, &QTcpSocket::connected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, this,
        [this, device, port] { emit portStatus(device, port, NetStatusUnreachable); });
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);

    auto* timer = new QTimer;
    timer->setInterval(m_connectionTimeout);
    connect(
        timer, &QTimer::timeout, this, [this, device, port] { emit portStatus(device, port, NetStatusUnreachable); });
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    connect(socket, &QTcpSocket::connected, timer, &QTimer::stop);
    connect(socket, &QTcpSocket::connected, timer, &QObject::deleteLater);

    // Whichever of the two goes last ends the check.
    auto left = std::make_shared<int>(2);
    const auto oneGone = [this, left, device, port] {
        if (--*left == 0 && !m_closing)
            emit checkEnded(device, port);
    };
    connect(socket, &QObject::destroyed, this, oneGone);
    connect(timer, &QObject::destroyed, this, oneGone);

    track(socket);
    track(timer);
    socket->connectToHost(QHostAddress(ip), quint16(port), QIODevice::ReadWrite);
    timer->start();
}
