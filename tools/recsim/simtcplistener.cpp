// SPDX-License-Identifier: MIT
#include "simtcplistener.h"

#include "simrecorder.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Call this before anything else that may change errno, such as close().
QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

sockaddr_in socketAddress(const QHostAddress& address, quint16 port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.toIPv4Address());
    return a;
}
} // namespace

SimTcpListener::SimTcpListener(SimRecorder* recorder, quint16 port, QObject* parent)
    : QObject(parent)
    , m_recorder(recorder)
    , m_port(port)
{
    m_lateTimer.setSingleShot(true);
    connect(&m_lateTimer, &QTimer::timeout, this, &SimTcpListener::becomeOpen);
    auto follow = [this]() {
        QString error;
        if (!restart(&error))
            qWarning().noquote() << "recsim:" << m_recorder->label() << error;
    };
    connect(recorder, &SimRecorder::settingsChanged, this, [this, follow](const PelNetHostInfo& previous) {
        if (previous.ipAddress() != m_recorder->netInfo().ipAddress())
            follow();
    });
    connect(recorder, &SimRecorder::onlineChanged, this, follow);
}

SimTcpListener::~SimTcpListener()
{
    stop();
}

bool SimTcpListener::parseMode(const QString& text, Mode* mode)
{
    static const QStringList names = {
        QStringLiteral("open"), QStringLiteral("closed"), QStringLiteral("silent"), QStringLiteral("late")};
    const int index = names.indexOf(text.toLower());
    if (index < 0)
        return false;
    *mode = static_cast<Mode>(index);
    return true;
}

QString SimTcpListener::modeName(Mode mode)
{
    switch (mode) {
    case Open:
        return QStringLiteral("open");
    case Closed:
        return QStringLiteral("closed");
    case Silent:
        return QStringLiteral("silent");
    case Late:
        return QStringLiteral("late");
    }
    return QString();
}

bool SimTcpListener::setMode(Mode mode, int delayMs, QString* error)
{
    // Stored before the restart, so even if the port fails to open now, the next online or address
    // change tries with the new mode.
    m_mode = mode;
    m_delayMs = delayMs;
    return restart(error);
}

bool SimTcpListener::configureFrom(const QString& key, int defaultDelayMs, QString* error)
{
    Mode mode = Open;
    const QString text = m_recorder->stringValue(key, QStringLiteral("open"));
    // A bad word returns before anything is touched, and the port carries on as it was.
    if (!parseMode(text, &mode)) {
        *error = QStringLiteral("\"%1\" must be open, closed, silent or late, not \"%2\"").arg(key, text);
        return false;
    }
    return setMode(mode, m_recorder->intValue(key + QLatin1String("DelayMs"), defaultDelayMs), error);
}

bool SimTcpListener::followKeys(const QString& key, int defaultDelayMs, QString* error)
{
    // Connected before the first attempt, so a later key change can repair a failed one. Call this
    // once per listener, as a second call would add a second connection.
    connect(m_recorder, &SimRecorder::configChanged, this, [this, key, defaultDelayMs](const QString& changed) {
        QString why;
        if ((changed == key || changed == key + QLatin1String("DelayMs")) && !configureFrom(key, defaultDelayMs, &why))
            qWarning().noquote() << "recsim:" << m_recorder->label() << why;
    });
    return configureFrom(key, defaultDelayMs, error);
}

bool SimTcpListener::restart(QString* error)
{
    stop();
    // Having nothing to listen on counts as success; stop() has already closed the port.
    if (!m_recorder->isOnline() || m_recorder->address().isNull() || m_mode == Closed)
        return true;
    if (m_mode == Open) {
        const int fd = listenRaw(SOMAXCONN, error);
        if (fd < 0)
            return false;
        m_fd = fd;
        becomeOpen();
        return true;
    }
    m_fd = listenRaw(0, error);
    if (m_fd < 0)
        return false;
    // The filler connection must be in place before this returns, or the first client would take
    // the single queue slot and connect.
    if (!fillQueue(error)) {
        stop();
        return false;
    }
    // stop() cancels the timer, so a restart begins the full delay again.
    if (m_mode == Late)
        m_lateTimer.start(m_delayMs);
    return true;
}

void SimTcpListener::stop()
{
    // Works from any state, since all fields return to their empty values and a repeated call
    // finds nothing to close.
    m_lateTimer.stop();
    delete m_server; // closes the socket it took over, and its connections
    m_server = nullptr;
    if (m_filler >= 0)
        ::close(m_filler);
    m_filler = -1;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int SimTcpListener::listenRaw(int backlog, QString* error)
{
    const QString where = QStringLiteral("%1:%2").arg(m_recorder->address().toString()).arg(m_port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QStringLiteral("socket for %1: %2").arg(where, errnoText());
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in local = socketAddress(m_recorder->address(), m_port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) < 0 || ::listen(fd, backlog) < 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(where, errnoText());
        ::close(fd);
        return -1;
    }
    return fd;
}

// With a backlog of 0 the kernel queues one connection and drops every
// SYN after it; we make that one ourselves and never accept it.
bool SimTcpListener::fillQueue(QString* error)
{
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in target = socketAddress(m_recorder->address(), m_port);
    if (m_filler < 0 ||
        (::connect(m_filler, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) < 0 && errno != EINPROGRESS)) {
        *error = QStringLiteral("cannot fill the queue of %1:%2: %3")
                     .arg(m_recorder->address().toString())
                     .arg(m_port)
                     .arg(errnoText());
        return false;
    }
    pollfd ready {m_fd, POLLIN, 0};
    if (::poll(&ready, 1, 2000) != 1) {
        *error = QStringLiteral("the queue of %1:%2 did not fill").arg(m_recorder->address().toString()).arg(m_port);
        return false;
    }
    return true;
}

void SimTcpListener::becomeOpen()
{
    if (m_fd < 0)
        return;
    // Only Late arrives here with a filler. The second listen() widens the queue on the same
    // socket, then our own connection, first in line, is accepted and closed so that it is not
    // announced as a client.
    if (m_filler >= 0) {
        ::listen(m_fd, SOMAXCONN);
        const int queued = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (queued >= 0)
            ::close(queued);
        ::close(m_filler);
        m_filler = -1;
    }
    m_server = new QTcpServer(this);
    // QTcpServer stops accepting at its pending limit, which is only 30 by default.
    m_server->setMaxPendingConnections(1 << 16);
    if (!m_server->setSocketDescriptor(m_fd)) {
        qWarning().noquote() << "recsim:" << m_recorder->label() << "port" << m_port << m_server->errorString();
        // The server did not take the descriptor, so it has to be closed here by hand.
        delete m_server;
        m_server = nullptr;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_fd = -1; // the server owns it now
    connect(m_server, &QTcpServer::newConnection, this, &SimTcpListener::takePending);
}

void SimTcpListener::takePending()
{
    // m_server is tested again on each round because a slot may restart or stop the port, which
    // deletes the server.
    while (m_server && m_server->hasPendingConnections())
        emit newConnection(m_server->nextPendingConnection());
}
