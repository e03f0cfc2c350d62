// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class SimRecorder;

// One TCP port of one recorder, in one of four behaviours:
//   open    accepts connections;
//   closed  nothing listens, so a connection is refused;
//   silent  SYNs go unanswered, so a connection attempt times out (the
//           listener's accept queue is kept full by one connection of our
//           own, and the kernel drops every further SYN);
//   late    silent for delayMs after each start, then open (a client that
//           is still retrying gets through).
// Follows its recorder: closes when it goes off, reopens when it comes on
// or moves to a new address. Accepted sockets are children of the
// listener, so they close with it.
class SimTcpListener : public QObject
{
    Q_OBJECT

public:
    enum Mode
    {
        Open,
        Closed,
        Silent,
        Late
    };

    SimTcpListener(SimRecorder* recorder, quint16 port, QObject* parent = nullptr);
    ~SimTcpListener() override;

    static bool parseMode(const QString& text, Mode* mode);
    static QString modeName(Mode mode);

    SimRecorder* recorder() const { return m_recorder; }
    quint16 port() const { return m_port; }
    Mode mode() const { return m_mode; }
    bool isAccepting() const { return m_server != nullptr; }

    // Changes the behaviour and restarts the port; false with *error set
    // when the port cannot be opened.
    bool setMode(Mode mode, int delayMs, QString* error);
    bool restart(QString* error);

    // The behaviour the recorder's keys give: `key` is open (when not set),
    // closed, silent or late, and `key`DelayMs how long late stays silent.
    bool configureFrom(const QString& key, int defaultDelayMs, QString* error);
    // The same now, and again whenever either key changes (a failure then
    // is a warning).
    bool followKeys(const QString& key, int defaultDelayMs, QString* error);

signals:
    void newConnection(QTcpSocket* socket);

private:
    void stop();
    int listenRaw(int backlog, QString* error);
    bool fillQueue(QString* error);
    void becomeOpen();
    void takePending();

    SimRecorder* m_recorder;
    quint16 m_port;
    Mode m_mode = Open;
    int m_delayMs = 0;
    int m_fd = -1; // the listening socket while silent
    int m_filler = -1; // our own connection keeping the queue full
    QTcpServer* m_server = nullptr;
    QTimer m_lateTimer;
};
