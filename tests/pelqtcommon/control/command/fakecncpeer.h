// SPDX-License-Identifier: MIT
#pragma once

// A stand-in for a recorder's command port when a test must decide every
// byte and every pause itself. Listens on one loopback address, port 50000.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class FakeCncPeer : public QObject
{
public:
    explicit FakeCncPeer(const QString& address)
    {
        m_server.listen(QHostAddress(address), 50000);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++accepted;
                m_socket = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }

    bool waitForClient(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return !m_socket.isNull(); }, ms);
    }

    // Waits until at least n bytes have arrived from the client.
    bool waitForBytes(int n, int ms = 5000)
    {
        return QTest::qWaitFor([this, n] { return received.size() >= n; }, ms);
    }

    // Sends the pieces with a pause between them, so that the client sees
    // each one in a read of its own.
    void send(const QList<QByteArray>& pieces, int pauseMs = 30)
    {
        for (int i = 0; i < pieces.size(); ++i) {
            if (i)
                QTest::qWait(pauseMs);
            m_socket->write(pieces[i]);
            m_socket->flush();
        }
    }

    bool clientGone(int ms = 5000)
    {
        return QTest::qWaitFor(
            [this] { return m_socket.isNull() || m_socket->state() != QAbstractSocket::ConnectedState; }, ms);
    }

    QByteArray received;
    int accepted = 0;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
};
