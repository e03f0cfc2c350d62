// SPDX-License-Identifier: MIT
#pragma once

#include "simstreamconfig.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

class QTcpSocket;

// One connection to a recorder's stream port. Waits for the start frame,
// then sends, for every second of samples, an event header followed by the
// data frames of that second; stops on the stop frame. Paced in real time
// by the sample rate, or as fast as the socket takes the bytes. Lives as a
// child of its socket, so it goes when the socket goes.
class SimStreamSession : public QObject
{
    Q_OBJECT

public:
    SimStreamSession(const SimStreamConfig& config, QTcpSocket* socket);

    bool isStreaming() const { return m_streaming; }
    uint64_t framesSent() const { return m_sent; }

    // Console actions: a notification now (the session hangs up after it
    // when so configured), or the connection dropped at once.
    void notifyNow(int code);
    void drop();

private:
    void readInput();
    void handleFrame(uint8_t code, const QByteArray& payload);
    void startStreaming();
    void tick();
    void pump();
    // Appends frames up to sample frame `target` (a partial chunk only
    // where `partial` allows it); false once the stream has ended.
    bool produce(uint64_t target, bool partial);
    void appendHeader();
    void appendData(uint32_t frames);
    void flushOut();
    void sendNotify(int code, bool close);
    uint32_t eventTime() const;

    SimStreamConfig m_config;
    QTcpSocket* m_socket;
    QByteArray m_in;
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_payload;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_streaming = false;
    bool m_closing = false;
    uint64_t m_sent = 0;
    uint64_t m_dropAt = UINT64_MAX;
    uint64_t m_endAt = UINT64_MAX;
    uint64_t m_silentAt = UINT64_MAX;
    uint64_t m_origin = 0; // first sample of this connection
    qint64 m_startTime = 0;
};
