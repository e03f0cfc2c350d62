// SPDX-License-Identifier: MIT
#include "nevstreamcontroller.h"

#include "nevdiagnostics.h"
#include "nevframepump.h"
#include "nevstreamframe.h"
#include "streaminputevent.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <sys/socket.h>

namespace {

void registerStreamMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<std::shared_ptr<NevStreamEventHeaderPayload>>();
        qRegisterMetaType<std::shared_ptr<NevStreamDataPayload>>();
        qRegisterMetaType<std::shared_ptr<NevStreamNotifyPayload>>();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

NevStreamController::NevStreamController(NevPort port)
    : QObject(nullptr)
    , m_buffer(BUFFER_CAPACITY)
    , m_connectTimer(this) // moves to the controller's thread with it
    , m_port(port)
{
    registerStreamMetaTypes();
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        // The socket's own text for a timed-out connect, in the socket's words.
        onConnectFailed(QCoreApplication::translate("QAbstractSocket", "Socket operation timed out"));
    });
}

NevStreamController::~NevStreamController()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
}

void NevStreamController::setIpAddr(QString host)
{
    m_host = std::move(host);
}

void NevStreamController::releaseSocket()
{
    if (!m_socket)
        return;
    // Its last signals must not reach us: they belong to a connection we
    // have already given up.
    m_socket->disconnect(this);
    m_socket->abort();
    // Later, not now: we may be inside one of its own signals.
    m_socket->deleteLater();
    m_socket = nullptr;
}

void NevStreamController::discardBuffered()
{
    m_buffer.readIndex = 0;
    m_buffer.writeIndex = 0;
    m_buffer.count = 0;
    m_processor.reset();
}

void NevStreamController::startStream()
{
    releaseSocket();
    ++m_generation;
    // A new connection starts a new byte stream: half a frame left from the
    // last one would swallow the first frames of this one.
    discardBuffered();

    m_socket = new QTcpSocket(this);
    // The socket object holds at most one ring's worth: the rest waits in
    // the kernel for readStream to take it without a copy in between.
    m_socket->setReadBufferSize(qint64(BUFFER_CAPACITY));
    connect(m_socket, &QTcpSocket::readyRead, this, &NevStreamController::readStream);
    connect(m_socket, &QTcpSocket::disconnected, this, &NevStreamController::handleSocketDisconnect);
    connect(m_socket, &QTcpSocket::connected, this, &NevStreamController::onConnected);
    // Only failures of the connect itself: once connected, losing the
    // connection is handleSocketDisconnect's to report.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket && m_connectTimer.isActive())
            onConnectFailed(m_socket->errorString());
    });
    m_streaming = true;

    m_connectTimer.start(m_connectTimeout);
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void NevStreamController::onConnected()
{
    m_connectTimer.stop();
    m_socket->write(reinterpret_cast<const char*>(NevStreamFrame::startFrame), sizeof(NevStreamFrame::startFrame));
    m_socket->flush();
    emit streamStatus(QStringLiteral("Stream started, waiting for data..."));
    emit streamStarted();
}

void NevStreamController::onConnectFailed(const QString& err)
{
    m_connectTimer.stop();
    if (NevDiagnostics::enabled())
        NevDiagnostics::out() << "Socket Error: " << err.toStdString() << std::endl;
    // A connect that timed out would otherwise go on in the background.
    releaseSocket();
    m_streaming = false;
    emit streamStopped();
    emit error(err);
}

void NevStreamController::stopStream()
{
    m_connectTimer.stop();
    m_streaming = false;
    ++m_generation;
    emit streamStopped();

    QTcpSocket* socket = m_socket;
    // A socket the recorder has closed stays "open" for reading; it takes no stop frame.
    if (socket && socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(reinterpret_cast<const char*>(NevStreamFrame::stopFrame), sizeof(NevStreamFrame::stopFrame));
        socket->flush();
        // Emits disconnected (and so our disconnected()) once the stop frame
        // is out, normally at once. A slot of ours may start a new stream
        // from there, so the socket is checked again afterwards.
        socket->close();
        if (m_socket == socket && socket->state() != QAbstractSocket::UnconnectedState &&
            !socket->waitForDisconnected(STOP_WAIT_MS))
            socket->abort();
    } else {
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "Socket is null or not open" << std::endl;
    }
    if (m_socket == socket)
        releaseSocket();
}

void NevStreamController::readStream()
{
    QTcpSocket* socket = m_socket;
    if (!socket)
        return;
    const quint64 generation = m_generation;

    // Drain the socket object completely: readyRead does not come again for
    // bytes it already holds, and the ring buffer may take less than is
    // there. Then take what else has arrived from the descriptor itself,
    // straight into the ring (frames are decoded where they lie there):
    // the socket object would copy each byte once more on its way. Bounded,
    // so that a recorder sending faster than we decode never holds the
    // event loop; the descriptor's notifier calls again for the rest, and
    // sees an end or an error of the connection for the socket object.
    const int fd = int(socket->socketDescriptor());
    size_t direct = 0;
    for (;;) {
        size_t room = 0;
        uint8_t* space = m_buffer.writeSpace(&room);
        if (room == 0)
            return;
        qint64 got = socket->bytesAvailable() > 0 ? socket->read(reinterpret_cast<char*>(space), qint64(room)) : 0;
        if (got <= 0 && fd >= 0 && direct < DIRECT_READ_LIMIT) {
            const ssize_t n = ::recv(fd, space, room, MSG_DONTWAIT);
            got = n > 0 ? qint64(n) : 0;
            direct += size_t(got);
        }
        if (got <= 0)
            return;
        m_buffer.commit(size_t(got));

        StreamInputEvent event(&m_buffer);
        const bool drained = NevFramePump::drain(m_processor, event, [&](NevStreamMessage* msg) {
            if (msg->code() == NevStreamFrame::CODE_NOTIFY && msg->payload()) {
                const auto* notify = static_cast<const NevStreamNotifyPayload*>(msg->payload());
                emit streamStopped();
                emit streamStatus(QString::fromUtf8(notify->errorStr().c_str()));
            }
            handleStreamMessage(msg);
            // A slot stopped or restarted the stream: what is left belongs
            // to a connection that is gone.
            return generation == m_generation;
        });
        if (!drained)
            return;
    }
}

void NevStreamController::handleStreamMessage(NevStreamMessage* msg)
{
    if (!msg)
        return;
    // The message never owns its payload; this slot is where both end, and
    // the payload lives on only in the shared pointer handed out.
    const uint8_t code = msg->code();
    std::unique_ptr<NevStreamMessagePayload> payload(msg->payload());
    delete msg;
    if (!payload)
        return;
    // The processor built the payload for the frame's code.
    switch (code) {
    case NevStreamFrame::CODE_EVENT_HEADER:
        emit eventHeader(
            std::shared_ptr<NevStreamEventHeaderPayload>(static_cast<NevStreamEventHeaderPayload*>(payload.release())));
        break;
    case NevStreamFrame::CODE_DATA:
        emit streamData(std::shared_ptr<NevStreamDataPayload>(static_cast<NevStreamDataPayload*>(payload.release())));
        break;
    case NevStreamFrame::CODE_NOTIFY:
        emit streamNotify(
            std::shared_ptr<NevStreamNotifyPayload>(static_cast<NevStreamNotifyPayload*>(payload.release())));
        emit streamStopped();
        break;
    default:
        break;
    }
}

void NevStreamController::handleSocketDisconnect()
{
    const bool lost = m_streaming;
    m_streaming = false;
    if (lost)
        emit error(QStringLiteral("The stream connection has been lost!"));
    else
        emit disconnected();
}
