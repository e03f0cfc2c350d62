// SPDX-License-Identifier: MIT
#pragma once

#include "simservice.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <QElapsedTimer>

#include <deque>
#include <memory>
#include <vector>

class SimRecorder;
class SimVantorFrame;
class PelMacAddr;

// Discovery (UDP 62726): answers network enquiries, settings changes and
// resets for every recorder the request names, each reply sent from the
// recorder's own address to the sender and the request's response port.
// Keys: changeError, dhcpIp/dhcpMask/dhcpGateway/dhcpDns, resetSilenceMs,
// replyDelayMs, floodRate/floodMs/floodFrames (README.md).
class SimDiscoveryService : public SimService
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 62726;
    static constexpr int DefaultResetSilenceMs = 5000;

    explicit SimDiscoveryService(SimFleet& fleet);

    bool start(QString* error) override;
    bool handleCommand(const QStringList& words, QString* reply, bool* failed) override;

private:
    struct Outgoing
    {
        QByteArray frame;
        uint32_t source; // 0: let the kernel choose
        uint32_t destination;
        quint16 port;
    };

    void readPending();
    void handleFrame(const SimVantorFrame& frame, const QHostAddress& from, quint16 fromPort, const QHostAddress& to);
    QList<SimRecorder*> addressees(const QHostAddress& to) const;
    void enquiry(
        const SimVantorFrame& frame, const QList<SimRecorder*>& candidates, const QHostAddress& from, quint16 fromPort);
    void changeSettings(
        const SimVantorFrame& frame, const QList<SimRecorder*>& candidates, const QHostAddress& from, quint16 fromPort);
    void reset(
        const SimVantorFrame& frame, const QList<SimRecorder*>& candidates, const QHostAddress& from, quint16 fromPort);
    void reply(SimRecorder* recorder, uint8_t code, const QByteArray& payload, const QHostAddress& to, quint16 port,
        const std::function<void()>& afterwards = {});
    void flush();
    bool sendNow(const Outgoing& out);

    // A recorder that keeps answering an enquiry, many times a second,
    // with its reply or with frames a finder must survive.
    struct Flood
    {
        std::vector<QByteArray> frames;
        uint32_t source = 0;
        uint32_t destination = 0;
        quint16 port = 0;
        double rate = 0;
        qint64 durationMs = 0;
        qint64 sent = 0;
        QElapsedTimer clock;
    };
    void startFlood(SimRecorder* recorder, const QByteArray& reply, const QHostAddress& to, quint16 port);
    void floodTick();

    QUdpSocket m_socket;
    std::deque<Outgoing> m_outbox;
    QTimer m_retry;
    quint64 m_requests = 0;
    quint64 m_replies = 0;
    std::vector<std::unique_ptr<Flood>> m_floods;
    QTimer m_floodTimer;
    quint64 m_floodSent = 0;
    quint64 m_floodDropped = 0;
};
