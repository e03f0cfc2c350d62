#include "nevvantorcontroller.h"

#include "nevchangenetworkcmd.h"
#include "nevframepump.h"
#include "nevnetworkenqirecmd.h"
#include "nevresetdevicecmd.h"
#include "pelmetatypes.h"

#include <QByteArray>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include <vector>

#include <sys/socket.h>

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

// How many frames are handed on between two looks at the socket, so that a
// long burst keeps flowing out of the kernel while slots do their work.
constexpr size_t FramesBetweenDrains = 64;

// The system caps an ordinary request at its configured maximum, which holds
// only a few hundred small datagrams; a privileged process may go beyond it.
void enlargeReceiveBuffer(QUdpSocket* socket)
{
    const int fd = int(socket->socketDescriptor());
    const int wanted = NevVantorController::SocketReceiveBufferSize;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
    int actual = 0;
    socklen_t len = sizeof(actual);
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &actual, &len);
#ifdef SO_RCVBUFFORCE
    if (actual < wanted)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof(wanted));
#endif
}

} // namespace

NevVantorController::NevVantorController()
    : m_buffer(ReceiveBufferSize)
{
    registerPelMetaTypes();
    connect(this, &NevVantorController::messageReceived,
            this, &NevVantorController::handleVantorMsg);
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
    bcastCommand(&payload);
}

void NevVantorController::changeNetSettings(uint16_t serial, uint8_t devType,
                                            const PelNetHostInfo& info) const
{
    NevChangeNetworkCmd payload;
    payload.setSerialNo(serial);
    payload.setDeviceType(devType);
    payload.setNetInfo(info);
    payload.setError(0);
    bcastCommand(&payload);
}

void NevVantorController::resetDevice(const PelMacAddr& mac) const
{
    NevResetDeviceCmd payload(mac);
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
    QList<QUdpSocket*>* sockets = getUdpSockets();
    const quint64 broadcast = ++m_lastBroadcast;
    for (QUdpSocket* socket : *sockets) {
        const int ifindex = socket->property(InterfaceProperty).toInt();
        const QVector<Ipv4Entry>& entries = m_interfaces[ifindex];
        const QHostAddress source(entries.isEmpty() ? 0u : entries.first().ip);

        payload->setResponsePort(socket->localPort());
        const QByteArray frame = encode(payload);
        qDebug() << "Sending Command: " << frame.toHex() << "from interface:"
                 << source.toString() + ":" << socket->localPort();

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
        timer->start();
    }
    m_liveSockets.removeAll(QPointer<QUdpSocket>());
    for (QUdpSocket* socket : *sockets)
        m_liveSockets.append(socket);
    delete sockets;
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
        qDebug() << "NevVantorController::readSocket(): WARNING! qobject_cast<QUdpSocket*>(sender() "
                    "failed. UDP Socket wasy not read and not get destroyed.";
        return;
    }
    // Empty the kernel's queue before any per-device work: a fleet
    // answering at once overflows it while slots run.
    std::vector<Received> batch;
    drain(socket, &batch);
    deliver(socket, &batch);
}

void NevVantorController::drain(QUdpSocket* socket, std::vector<Received>* batch)
{
    const quint64 broadcast = socket->property(BroadcastProperty).toULongLong();
    const int socketInterface = socket->property(InterfaceProperty).toInt();
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray data = datagram.data();
        if (data.isEmpty())
            continue;
        const uint32_t ifaceAddr = arrivalAddress(datagram, socketInterface);
        // Decode each datagram as it is appended: a burst of replies larger
        // than the ring buffer would otherwise overflow it and lose devices.
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
        size_t offset = 0;
        while (offset < size_t(data.size())) {
            const size_t stored = m_buffer.write(bytes + offset, size_t(data.size()) - offset);
            offset += stored;
            decodePending(ifaceAddr, broadcast, batch);
            // A buffer full of one frame's unfinished bytes cannot make
            // room; keep the newest bytes rather than spin.
            if (stored == 0 && m_buffer.freeSpace() == 0)
                m_buffer.skip(m_buffer.count);
        }
    }
}

void NevVantorController::decodePending(uint32_t ifaceAddr, quint64 broadcast, std::vector<Received>* batch)
{
    VantorMessageEvent event(&m_buffer);
    NevFramePump::drain(m_processor, event, [&](NevVantorCommand* msg) {
        batch->push_back({msg, ifaceAddr, broadcast});
    });
}

void NevVantorController::deliver(QUdpSocket* socket, std::vector<Received>* batch)
{
    // A slot may run a modal box (and with it the event loop), in which the
    // socket or this controller can go away.
    const QPointer<NevVantorController> alive(this);
    const QPointer<QUdpSocket> source(socket);
    for (size_t i = 0; i < batch->size(); ++i) {
        if (i > 0 && i % FramesBetweenDrains == 0 && source)
            drain(source, batch);
        const Received received = (*batch)[i];
        if (isRepeatedAnswer(received)) {
            delete received.msg->payload();
            delete received.msg;
            continue;
        }
        emit messageReceived(received.msg, received.ifaceAddr);
        if (!alive) {
            for (size_t j = i + 1; j < batch->size(); ++j) {
                delete (*batch)[j].msg->payload();
                delete (*batch)[j].msg;
            }
            return;
        }
    }
}

// A device that hears one request on two interfaces answers both; the
// user asked once, so only its first answer counts.
bool NevVantorController::isRepeatedAnswer(const Received& received)
{
    if (received.broadcast == 0)
        return false;
    NevVantorCommandPayload* payload = received.msg->payload();
    PelMacAddr mac;
    if (auto* change = dynamic_cast<NevChangeNetworkCmd*>(payload))
        mac = change->netInfo().macAddress();
    else if (auto* reset = dynamic_cast<NevResetDeviceCmd*>(payload))
        mac = reset->macAddress();
    else
        return false;
    auto it = m_broadcasts.find(received.broadcast);
    if (it == m_broadcasts.end())
        return false;
    QByteArray key(1, char(payload->commandCode()));
    key.append(reinterpret_cast<const char*>(mac.octets()), 6);
    if (it->answered.contains(key))
        return true;
    it->answered.insert(key);
    return false;
}

// The address of the interface the reply came in on that shares the
// sender's subnet, else that interface's first address.
uint32_t NevVantorController::arrivalAddress(const QNetworkDatagram& datagram, int socketInterface) const
{
    int index = int(datagram.interfaceIndex());
    if (index == 0)
        index = socketInterface;
    if (index == 0) {
        qDebug() << "INVALID INTERFACE!";
        return 0;
    }
    const QVector<Ipv4Entry>& entries = interfaceEntries(index);
    if (entries.isEmpty())
        return 0;
    bool ok = false;
    const uint32_t peer = datagram.senderAddress().toIPv4Address(&ok);
    if (ok) {
        for (const Ipv4Entry& e : entries) {
            if ((peer & e.mask) == (e.ip & e.mask))
                return e.ip;
        }
    }
    return entries.first().ip;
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
    case -1: return QStringLiteral("An error occured in the device.");
    case 1: return QStringLiteral("The IP address was invalid.");
    case 2: return QStringLiteral("The subnet was invalid.");
    case 3: return QStringLiteral("The gateway address was invalid.");
    case 4: return QStringLiteral("The IP address was a broadcast address.");
    case 5: return QStringLiteral("The IP address given was the same as the device's existing address.");
    case 6: return QStringLiteral("The address acquisition mode was invalid.");
    default: return QString();
    }
}

void NevVantorController::handleVantorMsg(NevVantorCommand* msg, uint32_t ifaceAddr)
{
    if (!msg)
        return;
    NevVantorCommandPayload* payload = msg->payload();
    if (auto* enquiry = dynamic_cast<NevNetworkEnqireCmd*>(payload)) {
        auto dev = std::make_shared<NevDevice>(enquiry->serialNo(),
                                               t_eDEVICE_TYPE(enquiry->deviceType()),
                                               enquiry->netInfo());
        dev->setCommsIfaceAddr(PelIpAddr(ifaceAddr));
        emit deviceFound(dev);
    } else if (auto* change = dynamic_cast<NevChangeNetworkCmd*>(payload)) {
        auto dev = std::make_shared<NevDevice>(change->serialNo(),
                                               t_eDEVICE_TYPE(change->deviceType()),
                                               change->netInfo());
        if (change->error() != 0) {
            emit error(QStringLiteral("The network configuration was rejected by ")
                       + QString::fromStdString(dev->friendlyName())
                       + QStringLiteral(".\n\nReason: ") + rejectionReason(change->error()));
        } else {
            emit deviceChanged(dev);
        }
    } else if (auto* reset = dynamic_cast<NevResetDeviceCmd*>(payload)) {
        emit deviceReset(reset->macAddress());
    }
    delete payload;
    delete msg;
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
                qDebug() << "Couldn't bind to " << entry.ip().toString();
                continue;
            }
            NevNetworkEnqireCmd payload(uint8_t(type), serial, PelNetHostInfo());
            payload.setResponsePort(socket.localPort());
            const QByteArray frame = encode(&payload);
            qDebug() << "Sending Command: " << frame.toHex() << "TO:"
                     << socket.localAddress().toString() + ":" << socket.localPort();
            socket.writeDatagram(frame, broadcastAddress, DiscoveryPort);
            socket.waitForReadyRead(timeoutMs);

            NevVantorProcessor processor;
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                const QByteArray data = datagram.data();
                if (data.isEmpty())
                    continue;
                CircularByteBuffer buffer(size_t(data.size()));
                buffer.write(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
                VantorMessageEvent event(&buffer);
                NevDevice* found = nullptr;
                // Only the first frame of a datagram is looked at.
                NevFramePump::drain(processor, event, [&found](NevVantorCommand* msg) {
                    auto* enquiry = dynamic_cast<NevNetworkEnqireCmd*>(msg->payload());
                    if (enquiry && (enquiry->deviceType() == DEV_BASE_CONTROLLER
                                    || enquiry->deviceType() == DEV_HYDREL_HF)) {
                        found = new NevDevice(enquiry->serialNo(),
                                              t_eDEVICE_TYPE(enquiry->deviceType()),
                                              enquiry->netInfo());
                    }
                    delete msg->payload();
                    delete msg;
                    return false;
                });
                if (found)
                    return found;
            }
        }
    }
    return nullptr;
}
