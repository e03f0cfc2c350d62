// SPDX-License-Identifier: MIT
#pragma once

// A listener that has stopped answering: its one-place accept queue is
// taken, so the kernel drops every further connection request, and a
// connection attempt waits until it times out or room is made.

#include "nevport.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class SilentListener
{
public:
    // INADDR_ANY: silent on every loopback address, for a device that moves.
    explicit SilentListener(uint32_t bindAddress = INADDR_LOOPBACK)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(bindAddress);
        // Unbound, port() stays 0 and filled() false: the test says so.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 0) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_filler.connectToHost(QHostAddress(quint32(INADDR_LOOPBACK)), m_port);
        m_filler.waitForConnected(2000);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    NevPort port() const { return NevPort(m_port); }
    bool filled() const { return m_filler.state() == QAbstractSocket::ConnectedState; }

    // Makes room: the next retry of a waiting attempt gets through.
    void acceptOne()
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c >= 0)
            ::close(c);
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
};
