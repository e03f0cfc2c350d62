// SPDX-License-Identifier: MIT
#include "nevvantorcontroller.h"

#include "circularbytebuffer.h"
#include "nevchangenetworkcmd.h"
#include "nevframepump.h"
#include "nevnetworkenqirecmd.h"
#include "nevresetdevicecmd.h"
#include "nevvantorprocessor.h"
#include "pelmetatypes.h"
#include "pelqtdiagnostics.h"

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QHostAddress broadcastAddress(QHostAddress::Broadcast);

QByteArray encode(NevVantorCommandPayload* payload)
{
    uint8_t frame[1024];
    size_t size = 0;
    NevVantorCommand(payload).serialize(&size, frame);
    return QByteArray(reinterpret_cast<const char*>(frame), int(size));
}

// Which broadcast a socket serves and which interface it sends out of.
const char* const BroadcastProperty = "vantorBroadcast";
const char* const InterfaceProperty = "vantorInterface";
// A socket that sends to addresses given rather than broadcasts.
const char* const TargetedProperty = "vantorTargeted";

// Room for the largest frame we accept and then some; a longer datagram is
// noise, and what of it fits is decoded as far as it goes.
constexpr size_t MaxDatagramSize = 2048;
// Datagrams taken off a socket per system call.
constexpr unsigned DatagramsPerCall = 64;
// Calls per readyRead: some 4,000 datagrams, a few milliseconds of work.
constexpr unsigned CallsPerLook = 64;
// Decoding and handing on waits its turn: a slice of the event loop's pass
// at a time, so that the window keeps painting and the sockets keep being
// emptied however large the burst.
constexpr qint64 SliceNanoseconds = 4000000;
// Beyond this many datagrams waiting, a flood is dropped as it comes in
// rather than held.
constexpr size_t MaxPendingDatagrams = 1 << 17;
// What one search remembers of the datagrams it decoded; beyond that, the
// copies of the others are decoded again and filtered after.
constexpr int MaxSeenDatagrams = 1 << 16;
constexpr size_t MaxSeenBytes = 8u << 20;

// The system caps an ordinary request at its configured maximum; a
// privileged process may go beyond it.
void enlargeReceiveBuffer(QUdpSocket* socket)
{
    const int fd = int(socket->socketDescriptor());
    const int wanted = NevVantorController::SocketReceiveBufferSize;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
    int actual = 0;
    socklen_t len = sizeof(actual);
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &actual, &len);
#ifdef SO_RCVBUFFORCE
    // The kernel reports twice what was granted.
    if (actual < 2 * wanted)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof(wanted));
#endif
    // The arrival interface of each datagram, read alongside it.
    const int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
}

// FNV-1a: tells a repeated datagram from a changed one.
quint64 fingerprint(const char* data, size_t size, quint64 h = 14695981039346656037ull)
{
    for (size_t i = 0; i < size; ++i) {
        h ^= uint8_t(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

template <typename T>
quint64 fingerprint(quint64 h, T value)
{
    return fingerprint(reinterpret_cast<const char*>(&value), sizeof(value), h);
}

} // namespace

// Buffers for taking many datagrams with their sender and arrival
// interface in one call.
struct NevVantorController::Receiver
{
    Receiver()
    {
        for (unsigned i = 0; i < DatagramsPerCall; ++i) {
            iov[i].iov_base = data[i];
            iov[i].iov_len = MaxDatagramSize;
        }
    }

    void prepare()
    {
        std::memset(headers, 0, sizeof(headers));
        for (unsigned i = 0; i < DatagramsPerCall; ++i) {
            msghdr& h = headers[i].msg_hdr;
            h.msg_name = &senders[i];
            h.msg_namelen = sizeof(senders[i]);
            h.msg_iov = &iov[i];
            h.msg_iovlen = 1;
            h.msg_control = control[i];
            h.msg_controllen = sizeof(control[i]);
        }
    }

    static int arrivalIndex(const msghdr& h)
    {
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof(info));
                return info.ipi_ifindex;
            }
        }
        return 0;
    }

    mmsghdr headers[DatagramsPerCall];
    iovec iov[DatagramsPerCall];
    sockaddr_in senders[DatagramsPerCall];
    alignas(cmsghdr) char control[DatagramsPerCall][CMSG_SPACE(sizeof(in_pktinfo)) + 64];
    char data[DatagramsPerCall][MaxDatagramSize];
};

// A decoded frame, owned here until a signal hands it out.
struct NevVantorController::Reply
{
    std::unique_ptr<NevVantorCommandPayload> payload;
    std::unique_ptr<NevVantorCommand> frame;
};

NevVantorController::NevVantorController()
    : m_processor(std::make_unique<NevVantorProcessor>())
    , m_buffer(std::make_unique<CircularByteBuffer>(ReceiveBufferSize))
    , m_slice(new QTimer(this))
{
    registerPelMetaTypes();
    m_slice->setSingleShot(true);
    m_slice->setInterval(0);
    connect(m_slice, &QTimer::timeout, this, &NevVantorController::processPending);
}

NevVantorController::~NevVantorController()
{
    for (const QPointer<QUdpSocket>& socket : m_liveSockets)
        delete socket.data();
}

void NevVantorController::netEnquire(const NevDevice& dev) const
{
    PelNetHostInfo info;
    info.setMacAddress(dev.netHostInfo().macAddress());
    NevNetworkEnqireCmd payload(uint8_t(dev.devType()), dev.serial(), info);
    // Asking again changes nothing for a device, so a lost enquiry is made
    // good by its copies; changes and resets are never repeated.
    sendToAll(&payload, EnquiryCopies);
}

void NevVantorController::changeNetSettings(
    uint16_t serial, uint8_t devType, const PelNetHostInfo& info, const PelIpAddr& to)
{
    NevChangeNetworkCmd payload;
    payload.setSerialNo(serial);
    payload.setDeviceType(devType);
    payload.setNetInfo(info);
    payload.setError(0);
    if (to.toInt() != 0)
        sendTo(&payload, to);
    else
        bcastCommand(&payload);
}

void NevVantorController::resetDevice(const PelMacAddr& mac, const PelIpAddr& to)
{
    NevResetDeviceCmd payload(mac);
    if (to.toInt() != 0)
        sendTo(&payload, to);
    else
        bcastCommand(&payload);
}

QList<QUdpSocket*>* NevVantorController::getUdpSockets() const
{
    auto* sockets = new QList<QUdpSocket*>;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        QVector<Ipv4Entry> entries;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                entries.append({entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()});
        }
        m_interfaces.insert(iface.index(), entries);

        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        if ((flags & QNetworkInterface::IsLoopBack) || entries.isEmpty())
            continue;
        // One socket per interface, not per address: a second address on
        // the same wire would only make every device answer twice.
        auto* socket = new QUdpSocket;
        connect(socket, &QUdpSocket::readyRead, this, &NevVantorController::readSocket);
        // The any-address, so that replies sent to a broadcast address
        // reach us as well as those sent to one of our own.
        if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
            delete socket;
            continue;
        }
        enlargeReceiveBuffer(socket);
        socket->setMulticastInterface(iface);
        socket->setProperty(InterfaceProperty, iface.index());
        sockets->append(socket);
    }
    return sockets;
}

void NevVantorController::bcastCommand(NevVantorCommandPayload* payload) const
{
    sendToAll(payload, 1);
}

void NevVantorController::sendToAll(NevVantorCommandPayload* payload, int copies) const
{
    // A new search: the routes may have changed since the last.
    m_routeSources.clear();
    QList<QUdpSocket*>* sockets = getUdpSockets();
    const quint64 broadcast = ++m_lastBroadcast;
    for (QUdpSocket* socket : *sockets) {
        const int ifindex = socket->property(InterfaceProperty).toInt();
        const QVector<Ipv4Entry>& entries = m_interfaces[ifindex];
        const QHostAddress source(entries.isEmpty() ? 0u : entries.first().ip);

        payload->setResponsePort(socket->localPort());
        const QByteArray frame = encode(payload);
        pelCDebug(discovery) << "Sending Command: " << frame.toHex() << "from interface:" << source.toString() + ":"
                             << socket->localPort();

        // The timer goes with its socket, whichever ends first.
        auto* timer = new QTimer(socket);
        timer->setInterval(m_timeoutPeriod);
        connect(socket, &QUdpSocket::readyRead, timer, QOverload<>::of(&QTimer::start));
        connect(timer, &QTimer::timeout, this, &NevVantorController::timeout);
        connect(timer, &QTimer::timeout, socket, &QObject::deleteLater);
        connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);

        socket->setProperty(BroadcastProperty, broadcast);
        ++m_broadcasts[broadcast].sockets;
        connect(socket, &QObject::destroyed, this, [this, broadcast] { forgetSocket(broadcast); });

        // A limited broadcast pinned to the interface leaves through it even
        // when the default route points elsewhere or there is none at all.
        QNetworkDatagram datagram(frame, broadcastAddress, DiscoveryPort);
        datagram.setInterfaceIndex(uint(ifindex));
        datagram.setSender(source);
        socket->writeDatagram(datagram);
        for (int copy = 1; copy < copies; ++copy) {
            QTimer::singleShot(copy * EnquiryInterval, socket, [socket, datagram] { socket->writeDatagram(datagram); });
        }
        timer->start();
    }
    m_liveSockets.removeAll(QPointer<QUdpSocket>());
    for (QUdpSocket* socket : *sockets)
        m_liveSockets.append(socket);
    delete sockets;
}

QUdpSocket* NevVantorController::openTargetSocket()
{
    // The replies name the interface they came in on, as a broadcast's do.
    auto* socket = new QUdpSocket;
    connect(socket, &QUdpSocket::readyRead, this, &NevVantorController::readSocket);
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        emit error(socket->errorString());
        delete socket;
        return nullptr;
    }
    enlargeReceiveBuffer(socket);
    const quint64 broadcast = ++m_lastBroadcast;
    socket->setProperty(BroadcastProperty, broadcast);
    socket->setProperty(TargetedProperty, true);
    ++m_broadcasts[broadcast].sockets;
    connect(socket, &QObject::destroyed, this, [this, broadcast] { forgetSocket(broadcast); });
    m_liveSockets.removeAll(QPointer<QUdpSocket>());
    m_liveSockets.append(socket);
    return socket;
}

void NevVantorController::sendTo(NevVantorCommandPayload* payload, const PelIpAddr& to)
{
    QUdpSocket* socket = openTargetSocket();
    if (!socket)
        return;
    payload->setResponsePort(socket->localPort());
    const QByteArray frame = encode(payload);
    pelCDebug(discovery) << "Sending Command: " << frame.toHex() << "to" << QString::fromStdString(to.toString());
    // Kept for answers as a broadcast's sockets are: until quiet that long.
    auto* timer = new QTimer(socket);
    timer->setInterval(m_timeoutPeriod);
    timer->setSingleShot(true);
    connect(socket, &QUdpSocket::readyRead, timer, QOverload<>::of(&QTimer::start));
    connect(timer, &QTimer::timeout, this, &NevVantorController::timeout);
    connect(timer, &QTimer::timeout, socket, &QObject::deleteLater);
    socket->writeDatagram(frame, QHostAddress(to.toInt()), DiscoveryPort);
    timer->start();
}

int NevVantorController::enquireAt(const QVector<quint32>& addresses)
{
    if (addresses.isEmpty())
        return 0;
    m_routeSources.clear();
    QUdpSocket* socket = openTargetSocket();
    if (!socket)
        return 0;

    const NevDevice anyDevice;
    NevNetworkEnqireCmd payload(uint8_t(anyDevice.devType()), anyDevice.serial(), PelNetHostInfo());
    payload.setResponsePort(socket->localPort());
    const QByteArray frame = encode(&payload);

    // A round takes this many ticks; the next starts one enquiry interval
    // after it, or at once if the round was longer than that.
    const int ticks = (addresses.size() + TargetsPerTick - 1) / TargetsPerTick;
    const int roundMs = std::max(EnquiryInterval, ticks * TargetTickMs);
    auto* pacer = new QTimer(socket);
    pacer->setTimerType(Qt::PreciseTimer);
    pacer->setInterval(TargetTickMs);
    auto* idle = new QTimer(socket);
    idle->setInterval(m_timeoutPeriod);
    idle->setSingleShot(true);
    connect(socket, &QUdpSocket::readyRead, idle, [idle] {
        if (idle->property("armed").toBool())
            idle->start();
    });
    connect(idle, &QTimer::timeout, this, &NevVantorController::timeout);
    connect(idle, &QTimer::timeout, socket, &QObject::deleteLater);
    struct Progress
    {
        int round = 0;
        int next = 0;
        QElapsedTimer roundClock;
    };
    auto progress = std::make_shared<Progress>();
    progress->roundClock.start();
    auto sendTick = [socket, pacer, idle, frame, addresses, progress] {
        Progress& p = *progress;
        if (p.next >= addresses.size()) {
            // Waiting for the next round to begin.
            if (p.roundClock.elapsed() < EnquiryInterval)
                return;
            p.next = 0;
            p.roundClock.restart();
        }
        const int end = std::min<int>(addresses.size(), p.next + TargetsPerTick);
        for (; p.next < end; ++p.next)
            socket->writeDatagram(frame, QHostAddress(addresses[p.next]), DiscoveryPort);
        if (p.next >= addresses.size() && ++p.round >= EnquiryCopies) {
            pacer->stop();
            idle->setProperty("armed", true);
            idle->start();
        }
    };
    connect(pacer, &QTimer::timeout, socket, sendTick);
    sendTick();
    if (progress->round < EnquiryCopies)
        pacer->start();
    pelCDebug(discovery) << "Enquiry to" << addresses.size() << "addresses from port" << socket->localPort();
    return (EnquiryCopies - 1) * roundMs + (ticks - 1) * TargetTickMs;
}

void NevVantorController::forgetSocket(quint64 broadcast) const
{
    auto it = m_broadcasts.find(broadcast);
    if (it != m_broadcasts.end() && --it->sockets <= 0)
        m_broadcasts.erase(it);
}

void NevVantorController::readSocket()
{
    auto* socket = qobject_cast<QUdpSocket*>(sender());
    if (!socket) {
        pelCDebug(discovery) << "NevVantorController::readSocket(): WARNING! qobject_cast<QUdpSocket*>(sender() "
                                "failed. UDP Socket wasy not read and not get destroyed.";
        return;
    }
    // Only take the datagrams here: a fleet answering at once overflows the
    // kernel's queue while anything slower runs.
    takeDatagrams(socket);
    if (m_next < m_pending.size() && !m_slice->isActive())
        m_slice->start();
}

void NevVantorController::takeDatagrams(QUdpSocket* socket)
{
    const quint64 broadcast = socket->property(BroadcastProperty).toULongLong();
    const int socketInterface = socket->property(InterfaceProperty).toInt();
    const bool targeted = socket->property(TargetedProperty).toBool();

    // The first through the socket object, which arms its notifier again;
    // on an emptied socket it returns nothing.
    const QNetworkDatagram first = socket->receiveDatagram(qint64(MaxDatagramSize));
    const QByteArray data = first.data();
    if (!data.isEmpty()) {
        const uint32_t peer = first.senderAddress().toIPv4Address();
        const uint16_t port = first.senderPort() > 0 ? uint16_t(first.senderPort()) : 0;
        queueDatagram({broadcast, arrivalAddress(int(first.interfaceIndex()), peer, socketInterface), peer, port, 0,
                          uint32_t(data.size()), targeted},
            data.constData());
    }

    // The rest straight off the descriptor, many per call, until it is dry.
    if (!m_receiver)
        m_receiver = std::make_unique<Receiver>();
    Receiver& rx = *m_receiver;
    const int fd = int(socket->socketDescriptor());
    // Bounded, so that one look at the socket never holds up the event loop
    // for long; what is left makes the socket readable again next pass.
    for (unsigned calls = 0; calls < CallsPerLook; ++calls) {
        rx.prepare();
        const int got = recvmmsg(fd, rx.headers, DatagramsPerCall, MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i) {
            const msghdr& h = rx.headers[i].msg_hdr;
            const size_t size = rx.headers[i].msg_len;
            if (size == 0)
                continue;
            uint32_t peer = 0;
            uint16_t port = 0;
            if (h.msg_namelen >= sizeof(sockaddr_in) && rx.senders[i].sin_family == AF_INET) {
                peer = ntohl(rx.senders[i].sin_addr.s_addr);
                port = ntohs(rx.senders[i].sin_port);
            }
            const size_t kept = std::min(size, MaxDatagramSize);
            queueDatagram({broadcast, arrivalAddress(Receiver::arrivalIndex(h), peer, socketInterface), peer, port, 0,
                              uint32_t(kept), targeted},
                rx.data[i]);
        }
        if (unsigned(got) < DatagramsPerCall)
            break;
    }
}

void NevVantorController::queueDatagram(const Datagram& datagram, const char* data)
{
    if (m_pending.size() - m_next >= MaxPendingDatagrams)
        return;
    m_pending.push_back(datagram);
    m_pending.back().offset = uint32_t(m_bytes.size());
    m_bytes.insert(m_bytes.end(), data, data + datagram.size);
}

void NevVantorController::processPending()
{
    // A slot may run a modal box (and with it the event loop, and this
    // function again), in which this controller can go away.
    const QPointer<NevVantorController> alive(this);
    QElapsedTimer clock;
    clock.start();
    while (m_next < m_pending.size()) {
        const Datagram datagram = m_pending[m_next];
        const char* bytes = m_bytes.data() + datagram.offset;
        const quint64 content = fingerprint(bytes, datagram.size);
        std::vector<Reply> replies;
        // A recorder answers each copy of an enquiry alike: most of a
        // search's datagrams are known already, and cheaper to recognise
        // than to decode.
        if (!isRepeatedDatagram(datagram, bytes, content)) {
            replies = decode(datagram);
            ++m_decoded;
            rememberDatagram(datagram, bytes, content, replies);
        }
        ++m_next;
        if (m_next == m_pending.size()) {
            m_pending.clear();
            m_bytes.clear();
            m_next = 0;
        } else if (m_next >= 4096 && 2 * m_next >= m_pending.size()) {
            // Under a steady stream the queue never runs dry: drop what is done.
            const uint32_t done = m_pending[m_next].offset;
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + done);
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(m_next));
            for (Datagram& d : m_pending)
                d.offset -= done;
            m_next = 0;
        }
        for (const Reply& reply : replies) {
            if (!reply.payload || isRepeatedAnswer(reply, datagram, content))
                continue;
            handleReply(*reply.payload, datagram.ifaceAddr, datagram.targeted);
            if (!alive)
                return;
        }
        if (clock.nsecsElapsed() >= SliceNanoseconds)
            break;
    }
    if (m_next < m_pending.size() && !m_slice->isActive())
        m_slice->start();
}

std::vector<NevVantorController::Reply> NevVantorController::decode(const Datagram& datagram)
{
    // A datagram is a unit: a frame cut short in one never continues with
    // the bytes of the next.
    m_buffer->skip(size_t(m_buffer->count));
    m_processor->restart();
    std::vector<Reply> replies;
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.data() + datagram.offset);
    size_t offset = 0;
    VantorMessageEvent event(m_buffer.get());
    while (offset < datagram.size) {
        offset += m_buffer->write(bytes + offset, datagram.size - offset);
        NevFramePump::drain(*m_processor, event, [&replies](NevVantorCommand* msg) {
            replies.push_back(
                {std::unique_ptr<NevVantorCommandPayload>(msg->payload()), std::unique_ptr<NevVantorCommand>(msg)});
        });
    }
    return replies;
}

// The device and code a reply answers, as the repeat check keys it; false
// for a reply it never drops.
bool NevVantorController::answerKey(const NevVantorCommandPayload* payload, uint32_t ifaceAddr, AnswerKey* key)
{
    if (!payload)
        return false;
    PelMacAddr mac;
    key->code = payload->commandCode();
    key->ifaceAddr = 0;
    switch (key->code) {
    case NevChangeNetworkCmd::Code:
        mac = static_cast<const NevChangeNetworkCmd*>(payload)->netInfo().macAddress();
        break;
    case NevResetDeviceCmd::Code:
        mac = static_cast<const NevResetDeviceCmd*>(payload)->macAddress();
        break;
    case NevNetworkEnqireCmd::Code:
        mac = static_cast<const NevNetworkEnqireCmd*>(payload)->netInfo().macAddress();
        key->ifaceAddr = ifaceAddr;
        break;
    default:
        return false;
    }
    key->mac = mac;
    return true;
}

quint64 NevVantorController::AnswerKey::expected(quint64 content) const
{
    // Only an enquiry reply is compared with what it said last.
    return code == NevNetworkEnqireCmd::Code ? content : 0;
}

namespace {

quint64 senderFingerprint(quint64 content, uint32_t peer, uint16_t port, uint32_t ifaceAddr)
{
    return fingerprint(fingerprint(fingerprint(content, peer), port), ifaceAddr);
}

} // namespace

// A copy is dropped undecoded only where decoding it would hand nothing
// on: the repeat check would drop each of its frames, because every device
// it answers for still stands as this datagram left it. A device that
// changed in between and changed back is reported again.
bool NevVantorController::isRepeatedDatagram(const Datagram& datagram, const char* bytes, quint64 content) const
{
    if (datagram.broadcast == 0)
        return false;
    const auto it = m_broadcasts.constFind(datagram.broadcast);
    if (it == m_broadcasts.cend())
        return false;
    const auto seen = it->seen.constFind(senderFingerprint(content, datagram.peer, datagram.port, datagram.ifaceAddr));
    if (seen == it->seen.cend())
        return false;
    const SeenDatagram& s = *seen;
    if (!s.droppable || s.peer != datagram.peer || s.port != datagram.port || s.ifaceAddr != datagram.ifaceAddr ||
        s.size != datagram.size || std::memcmp(it->seenBytes.data() + s.offset, bytes, datagram.size) != 0)
        return false;
    for (const AnswerKey& key : s.answers) {
        const auto answered = it->answered.constFind(key);
        if (answered == it->answered.cend() || *answered != key.expected(content))
            return false;
    }
    return true;
}

void NevVantorController::rememberDatagram(
    const Datagram& datagram, const char* bytes, quint64 content, const std::vector<Reply>& replies)
{
    if (datagram.broadcast == 0)
        return;
    const auto it = m_broadcasts.find(datagram.broadcast);
    if (it == m_broadcasts.end())
        return;
    if (it->seen.size() >= MaxSeenDatagrams || it->seenBytes.size() + datagram.size > MaxSeenBytes)
        return;
    const quint64 key = senderFingerprint(content, datagram.peer, datagram.port, datagram.ifaceAddr);
    // Known already (decoded again after its device changed), or another
    // datagram with the same fingerprint: the first one stays.
    if (it->seen.contains(key))
        return;
    SeenDatagram s {
        datagram.peer, datagram.port, datagram.ifaceAddr, uint32_t(it->seenBytes.size()), datagram.size, true, {}};
    for (const Reply& reply : replies) {
        AnswerKey answer;
        if (!answerKey(reply.payload.get(), datagram.ifaceAddr, &answer)) {
            s.droppable = false;
            break;
        }
        s.answers.append(answer);
    }
    it->seenBytes.insert(it->seenBytes.end(), bytes, bytes + datagram.size);
    it->seen.insert(key, s);
}

// A device that hears one request on two interfaces answers both, and one
// enquiry is sent several times: the user asked once, so only the first
// answer counts, and an enquiry reply repeated unchanged tells nothing new.
bool NevVantorController::isRepeatedAnswer(const Reply& reply, const Datagram& datagram, quint64 content)
{
    if (datagram.broadcast == 0)
        return false;
    auto it = m_broadcasts.find(datagram.broadcast);
    if (it == m_broadcasts.end())
        return false;
    AnswerKey key;
    if (!answerKey(reply.payload.get(), datagram.ifaceAddr, &key))
        return false;
    content = key.expected(content);
    auto seen = it->answered.find(key);
    // A change or reset is answered once; an enquiry reply again when what
    // it says differs from the last.
    if (seen != it->answered.end() && (key.code != NevNetworkEnqireCmd::Code || *seen == content))
        return true;
    it->answered.insert(key, content);
    return false;
}

// The address of the interface the reply came in on that shares the
// sender's subnet, else that interface's first address.
uint32_t NevVantorController::arrivalAddress(int index, uint32_t peer, int socketInterface) const
{
    if (index == 0)
        index = socketInterface;
    if (index == 0) {
        pelCDebug(discovery) << "INVALID INTERFACE!";
        return 0;
    }
    const QVector<Ipv4Entry>& entries = interfaceEntries(index);
    // A link that only carries a route to the device's network has no
    // address of ours: the reply was sent to the one the route sends from.
    if (entries.isEmpty())
        return routeSource(peer);
    if (peer != 0) {
        for (const Ipv4Entry& e : entries) {
            if ((peer & e.mask) == (e.ip & e.mask))
                return e.ip;
        }
    }
    return entries.first().ip;
}

uint32_t NevVantorController::routeSource(uint32_t peer) const
{
    if (peer == 0)
        return 0;
    const auto known = m_routeSources.constFind(peer);
    if (known != m_routeSources.cend())
        return *known;
    // Connecting a datagram socket only asks the routing table; nothing is
    // sent.
    uint32_t source = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(DiscoveryPort);
        to.sin_addr.s_addr = htonl(peer);
        sockaddr_in local {};
        socklen_t len = sizeof(local);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET)
            source = ntohl(local.sin_addr.s_addr);
        ::close(fd);
    }
    m_routeSources.insert(peer, source);
    return source;
}

const QVector<NevVantorController::Ipv4Entry>& NevVantorController::interfaceEntries(int index) const
{
    auto it = m_interfaces.find(index);
    if (it != m_interfaces.end())
        return *it;
    QVector<Ipv4Entry> entries;
    for (const QNetworkAddressEntry& entry : QNetworkInterface::interfaceFromIndex(index).addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            entries.append({entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()});
    }
    return *m_interfaces.insert(index, entries);
}

QString NevVantorController::rejectionReason(int16_t error)
{
    switch (error) {
    case -1:
        return QStringLiteral("An error occured in the device.");
    case 1:
        return QStringLiteral("The IP address was invalid.");
    case 2:
        return QStringLiteral("The subnet was invalid.");
    case 3:
        return QStringLiteral("The gateway address was invalid.");
    case 4:
        return QStringLiteral("The IP address was a broadcast address.");
    case 5:
        return QStringLiteral("The IP address given was the same as the device's existing address.");
    case 6:
        return QStringLiteral("The address acquisition mode was invalid.");
    default:
        return QString();
    }
}

void NevVantorController::handleVantorMsg(NevVantorCommand* msg, uint32_t ifaceAddr, bool routed)
{
    if (!msg)
        return;
    const std::unique_ptr<NevVantorCommand> frame(msg);
    const std::unique_ptr<NevVantorCommandPayload> payload(msg->payload());
    if (payload)
        handleReply(*payload, ifaceAddr, routed);
}

void NevVantorController::handleReply(const NevVantorCommandPayload& reply, uint32_t ifaceAddr, bool routed)
{
    // The processor made each payload after the frame's code, so the code
    // tells its type.
    switch (reply.commandCode()) {
    case NevNetworkEnqireCmd::Code: {
        const auto& enquiry = static_cast<const NevNetworkEnqireCmd&>(reply);
        // An empty reply names no device: no type and no MAC address.
        static const uint8_t noMac[6] = {};
        if (enquiry.deviceType() == DEV_NONE && std::memcmp(enquiry.netInfo().macAddress().octets(), noMac, 6) == 0)
            break;
        auto dev =
            std::make_shared<NevDevice>(enquiry.serialNo(), t_eDEVICE_TYPE(enquiry.deviceType()), enquiry.netInfo());
        dev->setCommsIfaceAddr(PelIpAddr(ifaceAddr));
        dev->setRouted(routed);
        emit deviceFound(std::move(dev));
        break;
    }
    case NevChangeNetworkCmd::Code: {
        const auto& change = static_cast<const NevChangeNetworkCmd&>(reply);
        auto dev =
            std::make_shared<NevDevice>(change.serialNo(), t_eDEVICE_TYPE(change.deviceType()), change.netInfo());
        if (change.error() != 0) {
            emit error(QStringLiteral("The network configuration was rejected by ") +
                QString::fromStdString(dev->friendlyName()) + QStringLiteral(".\n\nReason: ") +
                rejectionReason(change.error()));
        } else {
            emit deviceChanged(dev);
        }
        break;
    }
    case NevResetDeviceCmd::Code:
        emit deviceReset(static_cast<const NevResetDeviceCmd&>(reply).macAddress());
        break;
    default:
        break;
    }
}

NevDevice* NevVantorController::findDevice(uint16_t serial, int timeoutMs, t_eDEVICE_TYPE type)
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (entry.broadcast().toString().isEmpty())
                continue;
            QUdpSocket socket;
            if (!socket.bind(entry.ip(), 0)) {
                pelCDebug(discovery) << "Couldn't bind to " << entry.ip().toString();
                continue;
            }
            NevNetworkEnqireCmd payload(uint8_t(type), serial, PelNetHostInfo());
            payload.setResponsePort(socket.localPort());
            const QByteArray frame = encode(&payload);
            pelCDebug(discovery) << "Sending Command: " << frame.toHex()
                                 << "TO:" << socket.localAddress().toString() + ":" << socket.localPort();
            socket.writeDatagram(frame, broadcastAddress, DiscoveryPort);
            socket.waitForReadyRead(timeoutMs);

            NevVantorProcessor processor;
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                const QByteArray data = datagram.data();
                if (data.isEmpty())
                    continue;
                processor.restart();
                CircularByteBuffer buffer(size_t(data.size()));
                buffer.write(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
                VantorMessageEvent event(&buffer);
                NevDevice* found = nullptr;
                // Only the first frame of a datagram is looked at.
                NevFramePump::drain(processor, event, [&found](NevVantorCommand* msg) {
                    const std::unique_ptr<NevVantorCommand> frame(msg);
                    const std::unique_ptr<NevVantorCommandPayload> payload(msg->payload());
                    if (payload->commandCode() != NevNetworkEnqireCmd::Code)
                        return false;
                    const auto& enquiry = static_cast<const NevNetworkEnqireCmd&>(*payload);
                    if (enquiry.deviceType() == DEV_BASE_CONTROLLER || enquiry.deviceType() == DEV_HYDREL_HF)
                        found =
                            new NevDevice(enquiry.serialNo(), t_eDEVICE_TYPE(enquiry.deviceType()), enquiry.netInfo());
                    return false;
                });
                if (found)
                    return found;
            }
        }
    }
    return nullptr;
}
