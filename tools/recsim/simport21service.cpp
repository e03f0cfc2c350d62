#include "simport21service.h"

#include "simfleet.h"
#include "simrecorder.h"
#include "simtcplistener.h"

#include <QDebug>
#include <QSet>
#include <QTcpSocket>

RECSIM_SERVICE(SimPort21Service, "port21");

SimPort21Service::SimPort21Service(SimFleet& fleet) : SimService(fleet) {}

bool SimPort21Service::start(QString* error)
{
    QSet<uint32_t> taken;
    for (SimRecorder* r : fleet().recorders()) {
        auto* listener = new SimTcpListener(r, Port, this);
        m_listeners.insert(r, listener);
        connect(listener, &SimTcpListener::newConnection, this,
                [this, listener](QTcpSocket* socket) { accepted(listener, socket); });
        connect(r, &SimRecorder::configChanged, this, [this, listener](const QString& key) {
            QString why;
            if ((key == QLatin1String("port21") || key == QLatin1String("port21DelayMs")) && !configure(listener, &why))
                qWarning().noquote() << "recsim:" << listener->recorder()->label() << why;
        });
        QString why;
        if (configure(listener, &why))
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

bool SimPort21Service::configure(SimTcpListener* listener, QString* error)
{
    SimRecorder* r = listener->recorder();
    SimTcpListener::Mode mode = SimTcpListener::Open;
    const QString text = r->stringValue(QStringLiteral("port21"), QStringLiteral("open"));
    if (!SimTcpListener::parseMode(text, &mode)) {
        *error = QStringLiteral("\"port21\" must be open, closed, silent or late, not \"%1\"").arg(text);
        return false;
    }
    return listener->setMode(mode, r->intValue(QStringLiteral("port21DelayMs"), DefaultDelayMs), error);
}

void SimPort21Service::accepted(SimTcpListener* listener, QTcpSocket* socket)
{
    for (SimService* service : fleet().services()) {
        if (service != this && service->takeConnection(listener->recorder(), Port, socket))
            return;
    }
    connect(socket, &QTcpSocket::readyRead, socket, [socket]() { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
