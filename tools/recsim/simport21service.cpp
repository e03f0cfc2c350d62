// SPDX-License-Identifier: MIT
#include "simport21service.h"

#include "simfleet.h"
#include "simrecorder.h"
#include "simtcplistener.h"

#include <QDebug>
#include <QSet>
#include <QTcpSocket>

RECSIM_SERVICE(SimPort21Service, "port21");

SimPort21Service::SimPort21Service(SimFleet& fleet)
    : SimService(fleet)
{ }

bool SimPort21Service::start(QString* error)
{
    QSet<uint32_t> taken;
    for (SimRecorder* r : fleet().recorders()) {
        auto* listener = new SimTcpListener(r, Port, this);
        m_listeners.insert(r, listener);
        connect(listener, &SimTcpListener::newConnection, this,
            [this, listener](QTcpSocket* socket) { accepted(listener, socket); });
        QString why;
        if (listener->followKeys(QStringLiteral("port21"), DefaultDelayMs, &why))
            taken.insert(r->netInfo().ipAddress().toInt());
        else if (taken.contains(r->netInfo().ipAddress().toInt()))
            // Two recorders on one address: the first holds the port.
            qWarning().noquote() << "recsim:" << r->label() << "shares its address; port 21 stays with the first";
        else {
            *error = QStringLiteral("port21: %1: %2").arg(r->label(), why);
            return false;
        }
    }
    return true;
}

void SimPort21Service::accepted(SimTcpListener* listener, QTcpSocket* socket)
{
    for (SimService* service : fleet().services()) {
        if (service != this && service->takeConnection(listener->recorder(), Port, socket))
            return;
    }
    // Input is read and dropped so that it does not pile up in the socket's buffer.
    connect(socket, &QTcpSocket::readyRead, socket, [socket]() { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
