// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "nevvantorcommand.h"
#include "pelmacaddr.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVarLengthArray>
#include <QVector>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class CircularByteBuffer;
class NevVantorProcessor;
class QTimer;
class QUdpSocket;

// Speaks the discovery protocol: broadcasts enquiries, settings changes and
// resets from one fresh socket per local IPv4 interface, sent out of that
// interface whatever the routing table says, and turns the replies into
// device records named after the interface each reply arrived on.
class PELQTCOMMON_EXPORT NevVantorController : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DiscoveryPort = 62726;
    static constexpr int ReceiveBufferSize = 16384;
    // Kernel room asked for on each socket: a fleet of ten thousand answering
    // at once must fit while we are busy. An ordinary process gets at most
    // the system's configured maximum (net.core.rmem_max), a privileged one
    // gets this much.
    static constexpr int SocketReceiveBufferSize = 8 * 1024 * 1024;
    // How often an enquiry is sent, and how far apart. A copy is one
    // broadcast for the whole fleet, so losing it costs every device a
    // chance at once: at one datagram in ten lost each way, three copies
    // leave a quarter of searches with only two through (five devices in
    // 500 missed on average); five make a miss of two a rare event.
    static constexpr int EnquiryCopies = 5;
    static constexpr int EnquiryInterval = 150;

    NevVantorController();
    ~NevVantorController() override;

    void netEnquire(const NevDevice& dev) const;
    // The enquiry sent to each of these addresses, for devices behind a
    // router that no broadcast reaches: EnquiryCopies rounds, each address
    // once a round, TargetsPerTick addresses every TargetTickMs. Returns
    // how long from now the last copy goes out, in milliseconds.
    static constexpr int TargetsPerTick = 256;
    static constexpr int TargetTickMs = 10;
    int enquireAt(const QVector<quint32>& addresses);
    // Replies taken from the sockets and not yet handled.
    bool hasPendingReplies() const { return m_next < m_pending.size(); }
    // Broadcast on every interface, or with an address (a device behind a
    // router, see NevDevice::isRouted) sent there alone.
    void changeNetSettings(
        uint16_t serial, uint8_t devType, const PelNetHostInfo& info, const PelIpAddr& to = PelIpAddr());
    void resetDevice(const PelMacAddr& mac, const PelIpAddr& to = PelIpAddr());
    void bcastCommand(NevVantorCommandPayload* payload) const;

    // One bound socket per usable local IPv4 interface; the caller owns the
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

    // Datagrams decoded so far. A copy of one already taken from the same
    // sender in the same search, that could tell nothing new, is not.
    quint64 datagramsDecoded() const { return m_decoded; }

signals:
    // Not emitted: each reply goes from the decoder straight to the code
    // that turns it into the signals below. Kept for source compatibility.
    // routed: the reply came to an enquiry sent to the device's address.
    void messageReceived(NevVantorCommand* msg, uint32_t ifaceAddr = 0, bool routed = false);
    void deviceFound(std::shared_ptr<NevDevice> dev);
    void deviceChanged(std::shared_ptr<NevDevice> dev);
    void deviceReset(PelMacAddr mac);
    void error(QString errStr);
    void timeout();

public slots:
    void readSocket();
    // Takes over a frame decoded elsewhere and handles it as a reply.
    void handleVantorMsg(NevVantorCommand* msg, uint32_t ifaceAddr, bool routed = false);

private:
    struct Reply;
    struct Datagram
    {
        quint64 broadcast;
        uint32_t ifaceAddr;
        uint32_t peer; // 0: unknown
        uint16_t port;
        uint32_t offset; // into m_bytes
        uint32_t size;
        // From a socket that sends to addresses rather than broadcasts.
        bool targeted = false;
    };
    struct Ipv4Entry
    {
        uint32_t ip;
        uint32_t mask;
    };
    // What a reply answered: its code, its device and, for an enquiry,
    // the arrival address (0 for the others).
    struct AnswerKey
    {
        uint8_t code;
        PelMacAddr mac;
        uint32_t ifaceAddr;

        friend bool operator==(const AnswerKey& a, const AnswerKey& b)
        {
            return a.code == b.code && a.ifaceAddr == b.ifaceAddr && a.mac == b.mac;
        }
        using HashValue = decltype(::qHash(0u)); // uint in Qt 5, size_t in Qt 6
        friend HashValue qHash(const AnswerKey& k, HashValue seed = 0)
        {
            return ::qHash((quint64(k.code) << 48) | k.mac.key(), seed) ^ ::qHash(k.ifaceAddr, seed);
        }
        // What the repeat check holds for it after a datagram with this
        // fingerprint.
        quint64 expected(quint64 content) const;
    };
    // A datagram decoded in this search, kept to know its copies without
    // decoding them again.
    struct SeenDatagram
    {
        uint32_t peer;
        uint16_t port;
        uint32_t ifaceAddr;
        uint32_t offset; // into Broadcast::seenBytes
        uint32_t size;
        // Whether every frame in it is one the repeat check may drop, and
        // what they answered.
        bool droppable;
        QVarLengthArray<AnswerKey, 2> answers;
    };
    struct Broadcast
    {
        int sockets = 0;
        // Replies already handled; for enquiry replies, what the datagram
        // held.
        QHash<AnswerKey, quint64> answered;
        // By fingerprint of sender, arrival address and bytes.
        QHash<quint64, SeenDatagram> seen;
        std::vector<char> seenBytes;
    };
    struct Receiver;

    // The one place a reply's code is looked at: it becomes deviceFound,
    // deviceChanged, deviceReset or error.
    void handleReply(const NevVantorCommandPayload& reply, uint32_t ifaceAddr, bool routed);
    void sendToAll(NevVantorCommandPayload* payload, int copies) const;
    // A socket for sending to addresses, not pinned to an interface: the
    // routing table takes each datagram to its router. Null (after error)
    // when it cannot be bound.
    QUdpSocket* openTargetSocket();
    void sendTo(NevVantorCommandPayload* payload, const PelIpAddr& to);
    void takeDatagrams(QUdpSocket* socket);
    void queueDatagram(const Datagram& datagram, const char* data);
    void processPending();
    std::vector<Reply> decode(const Datagram& datagram);
    bool isRepeatedDatagram(const Datagram& datagram, const char* bytes, quint64 content) const;
    void rememberDatagram(
        const Datagram& datagram, const char* bytes, quint64 content, const std::vector<Reply>& replies);
    bool isRepeatedAnswer(const Reply& reply, const Datagram& datagram, quint64 content);
    static bool answerKey(const NevVantorCommandPayload* payload, uint32_t ifaceAddr, AnswerKey* key);
    // peer 0: sender unknown.
    uint32_t arrivalAddress(int index, uint32_t peer, int socketInterface) const;
    // The address the routing table sends from to reach peer; 0 if none.
    uint32_t routeSource(uint32_t peer) const;
    const QVector<Ipv4Entry>& interfaceEntries(int index) const;
    void forgetSocket(quint64 broadcast) const;

    // Held by pointer so that a client including this header sees none of
    // the frame cutter's machinery.
    std::unique_ptr<NevVantorProcessor> m_processor;
    std::unique_ptr<CircularByteBuffer> m_buffer;
    int m_timeoutPeriod = 30000;
    // Broadcast sockets still waiting for replies. They remove themselves
    // after their quiet period; the ones left when the controller goes are
    // released with it rather than outliving the event loop.
    mutable QList<QPointer<QUdpSocket>> m_liveSockets;
    // IPv4 addresses of the interfaces by index, as last seen.
    mutable QHash<int, QVector<Ipv4Entry>> m_interfaces;
    // routeSource's answers since the last search began.
    mutable QHash<uint32_t, uint32_t> m_routeSources;
    mutable QHash<quint64, Broadcast> m_broadcasts;
    mutable quint64 m_lastBroadcast = 0;
    // Datagrams taken off the sockets and not yet decoded, in arrival order;
    // their bytes back to back.
    std::vector<Datagram> m_pending;
    std::vector<char> m_bytes;
    size_t m_next = 0;
    quint64 m_decoded = 0;
    QTimer* m_slice;
    std::unique_ptr<Receiver> m_receiver;
};
