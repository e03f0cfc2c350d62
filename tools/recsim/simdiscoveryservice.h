#pragma once

#include "simservice.h"

#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <deque>

class SimRecorder;
class SimVantorFrame;
class PelMacAddr;

// Discovery (UDP 62726): answers network enquiries, settings changes and
// resets for every recorder the request names, each reply sent from the
// recorder's own address to the sender and the request's response port.
// Keys: changeError, dhcpIp/dhcpMask/dhcpGateway/dhcpDns, resetSilenceMs,
// replyDelayMs (README.md).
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
    void handleFrame(const SimVantorFrame& frame, const QHostAddress& from, quint16 fromPort,
                     const QHostAddress& to);
    QList<SimRecorder*> addressees(const QHostAddress& to) const;
    void enquiry(const SimVantorFrame& frame, const QList<SimRecorder*>& candidates,
                 const QHostAddress& from, quint16 fromPort);
    void changeSettings(const SimVantorFrame& frame, const QList<SimRecorder*>& candidates,
                        const QHostAddress& from, quint16 fromPort);
    void reset(const SimVantorFrame& frame, const QList<SimRecorder*>& candidates,
               const QHostAddress& from, quint16 fromPort);
    void reply(SimRecorder* recorder, uint8_t code, const QByteArray& payload, const QHostAddress& to,
               quint16 port, std::function<void()> afterwards = {});
    void flush();
    bool sendNow(const Outgoing& out);

    QUdpSocket m_socket;
    std::deque<Outgoing> m_outbox;
    QTimer m_retry;
    quint64 m_requests = 0;
    quint64 m_replies = 0;
};
