#pragma once

#include "circularbytebuffer.h"
#include "nevdevice.h"
#include "nevvantorcommand.h"
#include "nevvantorprocessor.h"
#include "pelmacaddr.h"
#include "pelnethostinfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QUdpSocket;

// Speaks the discovery protocol: broadcasts enquiries, settings changes and
// resets from one fresh socket per local IPv4 address, and turns the
// replies into device records.
class NevVantorController : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DiscoveryPort = 62726;
    static constexpr int ReceiveBufferSize = 16384;
    // Room in the kernel for a burst of about a thousand replies, so that a
    // large fleet answering at once is not dropped before we read it.
    static constexpr int SocketReceiveBufferSize = 2 * 1024 * 1024;

    NevVantorController();
    ~NevVantorController() override;

    void netEnquire(const NevDevice& dev) const;
    void changeNetSettings(uint16_t serial, uint8_t devType, const PelNetHostInfo& info) const;
    void resetDevice(const PelMacAddr& mac) const;
    void bcastCommand(NevVantorCommandPayload* payload) const;

    // One bound socket per usable local IPv4 address; the caller owns the
    // list and the sockets.
    QList<QUdpSocket*>* getUdpSockets() const;

    int getTimeoutPeriod() const { return m_timeoutPeriod; }
    void setTimeoutPeriod(int ms) { m_timeoutPeriod = ms; }

    // Blocking search for one base controller or HF recorder; the caller
    // owns the result.
    static NevDevice* findDevice(uint16_t serial, int timeoutMs, t_eDEVICE_TYPE type);

    // The reason text of a rejected settings change; empty for codes
    // without one.
    static QString rejectionReason(int16_t error);

signals:
    void messageReceived(NevVantorCommand* msg, uint32_t ifaceAddr = 0);
    void deviceFound(std::shared_ptr<NevDevice> dev);
    void deviceChanged(std::shared_ptr<NevDevice> dev);
    void deviceReset(PelMacAddr mac);
    void error(QString errStr);
    void timeout();

public slots:
    void readSocket();
    void handleVantorMsg(NevVantorCommand* msg, uint32_t ifaceAddr);

private:
    void decodePending(uint32_t ifaceAddr);

    NevVantorProcessor m_processor;
    CircularByteBuffer m_buffer;
    int m_timeoutPeriod = 30000;
    // Broadcast sockets still waiting for replies. They remove themselves
    // after their quiet period; the ones left when the controller goes are
    // released with it rather than outliving the event loop.
    mutable QList<QPointer<QUdpSocket>> m_liveSockets;
};
