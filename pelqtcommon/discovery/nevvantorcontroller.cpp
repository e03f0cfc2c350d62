#include "nevvantorcontroller.h"

#include "nevchangenetworkcmd.h"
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

uint32_t lastIpv4Of(const QNetworkInterface& iface)
{
    uint32_t address = 0;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            address = entry.ip().toIPv4Address();
    }
    return address;
}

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
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        if (flags & QNetworkInterface::IsLoopBack)
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto* socket = new QUdpSocket;
            connect(socket, &QUdpSocket::readyRead, this, &NevVantorController::readSocket);
            if (!socket->bind(QHostAddress(QHostAddress::Any), 0)) {
                delete socket;
                continue;
            }
            enlargeReceiveBuffer(socket);
            socket->setMulticastInterface(iface);
            sockets->append(socket);
        }
    }
    return sockets;
}

void NevVantorController::bcastCommand(NevVantorCommandPayload* payload) const
{
    QList<QUdpSocket*>* sockets = getUdpSockets();
    for (QUdpSocket* socket : *sockets) {
        payload->setResponsePort(socket->localPort());
        const QByteArray frame = encode(payload);
        qDebug() << "Sending Command: " << frame.toHex() << "from interface:"
                 << socket->localAddress().toString() + ":" << socket->localPort();

        // The timer goes with its socket, whichever ends first.
        auto* timer = new QTimer(socket);
        timer->setInterval(m_timeoutPeriod);
        connect(socket, &QUdpSocket::readyRead, timer, QOverload<>::of(&QTimer::start));
        connect(timer, &QTimer::timeout, this, &NevVantorController::timeout);
        connect(timer, &QTimer::timeout, socket, &QObject::deleteLater);
        connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);

        socket->writeDatagram(frame, broadcastAddress, DiscoveryPort);
        timer->start();
    }
    m_liveSockets.removeAll(QPointer<QUdpSocket>());
    for (QUdpSocket* socket : *sockets)
        m_liveSockets.append(socket);
    delete sockets;
}

void NevVantorController::readSocket()
{
    auto* socket = qobject_cast<QUdpSocket*>(sender());
    if (!socket) {
        qDebug() << "NevVantorController::readSocket(): WARNING! qobject_cast<QUdpSocket*>(sender() "
                    "failed. UDP Socket wasy not read and not get destroyed.";
        return;
    }

    uint32_t ifaceAddr = 0;
    const QNetworkInterface iface = socket->multicastInterface();
    if (iface.isValid())
        ifaceAddr = lastIpv4Of(iface);
    else
        qDebug() << "INVALID INTERFACE!";

    // Decode each datagram as it is appended: a burst of replies larger
    // than the ring buffer would otherwise overflow it and lose devices.
    std::vector<char> datagram;
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        datagram.resize(size_t(size > 0 ? size : 1));
        const qint64 got = socket->readDatagram(datagram.data(), qint64(datagram.size()));
        if (got <= 0)
            continue;
        size_t offset = 0;
        while (offset < size_t(got)) {
            const size_t stored = m_buffer.write(
                reinterpret_cast<const uint8_t*>(datagram.data()) + offset, size_t(got) - offset);
            offset += stored;
            m_processor.setOutOfData(false);
            decodePending(ifaceAddr);
            // A buffer full of one frame's unfinished bytes cannot make
            // room; keep the newest bytes rather than spin.
            if (stored == 0 && m_buffer.freeSpace() == 0)
                m_buffer.skip(m_buffer.count);
        }
    }
}

void NevVantorController::decodePending(uint32_t ifaceAddr)
{
    VantorMessageEvent event(&m_buffer);
    while (!m_processor.outOfData()) {
        m_processor.dispatch(&event);
        if (m_processor.isAtEndState())
            emit messageReceived(m_processor.message(), ifaceAddr);
    }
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
                processor.setOutOfData(false);
                while (!processor.outOfData()) {
                    processor.dispatch(&event);
                    if (!processor.isAtEndState())
                        continue;
                    NevVantorCommand* msg = processor.message();
                    auto* enquiry = dynamic_cast<NevNetworkEnqireCmd*>(msg->payload());
                    NevDevice* found = nullptr;
                    if (enquiry && (enquiry->deviceType() == DEV_BASE_CONTROLLER
                                    || enquiry->deviceType() == DEV_HYDREL_HF)) {
                        found = new NevDevice(enquiry->serialNo(),
                                              t_eDEVICE_TYPE(enquiry->deviceType()),
                                              enquiry->netInfo());
                    }
                    delete msg->payload();
                    delete msg;
                    if (found)
                        return found;
                    break;
                }
            }
        }
    }
    return nullptr;
}
