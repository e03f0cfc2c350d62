// SPDX-License-Identifier: MIT
#pragma once

#include "nevport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// Stands in for a recorder's stream port in the test's own process: accepts
// connections, keeps what each one sent, writes `greeting` to each as it
// comes, hands each piece received to `onReceived` (to answer it), and lets
// the test write to the newest.
class FakeStreamRecorder : public QObject
{
public:
    explicit FakeStreamRecorder(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
    {
        server.listen(address, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                const int i = peers.size();
                peers << s;
                received << QByteArray();
                connect(s, &QTcpSocket::readyRead, this, [this, s, i] {
                    const QByteArray bytes = s->readAll();
                    received[i] += bytes;
                    if (onReceived)
                        onReceived(s, bytes);
                });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++disconnects; });
                if (!greeting.isEmpty())
                    s->write(greeting);
            }
        });
    }

    NevPort port() const { return NevPort(server.serverPort()); }
    QTcpSocket* last() const { return peers.isEmpty() ? nullptr : peers.last(); }

    void send(const QByteArray& bytes)
    {
        last()->write(bytes);
        last()->flush();
    }

    QTcpServer server;
    QList<QTcpSocket*> peers;
    QList<QByteArray> received;
    QByteArray greeting;
    std::function<void(QTcpSocket*, const QByteArray&)> onReceived;
    int disconnects = 0;
};
