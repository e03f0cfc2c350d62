// SPDX-License-Identifier: MIT
#include "nevcommandcontroller.h"

#include "nevdiagnostics.h"
#include "pelqtdiagnostics.h"

#include "nevcontrolmetatypes.h"
#include "nevframepump.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>
#include <iostream>

NevCommandController::NevCommandController(QObject* parent)
    : QObject(parent)
    , m_buffer(ReceiveBufferSize)
    , m_socket(this)
    , m_chunk(ReceiveBufferSize)
{
    registerControlMetaTypes();
    connect(&m_socket, &QTcpSocket::readyRead, this, &NevCommandController::readStream);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        m_connecting = false;
        emit connectionOpen();
    });
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (!m_connecting)
            return;
        m_connecting = false;
        emit connectionFailed(m_socket.errorString());
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, &NevCommandController::socketDisconnected);
}

NevCommandController::~NevCommandController()
{
    // The socket dies after this body; it must not call back into a
    // controller that is half gone.
    m_socket.disconnect(this);
    m_socket.abort();
}

void NevCommandController::setIpAddr(PelIpAddr addr)
{
    m_hostAddress = QString::fromStdString(addr.toString());
}

bool NevCommandController::isConnected() const
{
    const QHostAddress host(m_hostAddress);
    return !host.isNull() && m_socket.state() == QAbstractSocket::ConnectedState && m_socket.peerAddress() == host;
}

bool NevCommandController::openConnection()
{
    if (isConnected())
        return true;
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        const bool underway =
            m_socket.state() != QAbstractSocket::ConnectedState && m_socket.peerName() == m_hostAddress;
        if (underway)
            return false;
        // Still connected to, or on the way to, a previous address.
        m_socket.abort();
    }
    m_connecting = true;
    m_socket.connectToHost(m_hostAddress, CncPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return false;
}

bool NevCommandController::connectToCncPort()
{
    if (isConnected())
        return true;
    m_socket.abort();
    m_socket.connectToHost(m_hostAddress, CncPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (m_socket.waitForConnected(m_connectTimeoutMs))
        return true;
    if (NevDiagnostics::enabled())
        NevDiagnostics::out() << "Socket Error: " << m_socket.errorString().toStdString() << std::endl;
    m_socket.abort();
    return false;
}

void NevCommandController::closeConnection()
{
    // A connected socket announces its own close; announce the rest here, so
    // that every close is reported exactly once.
    m_closeAnnounced = false;
    m_connecting = false;
    m_socket.close();
    if (!m_closeAnnounced)
        emit connectionClosed();
}

void NevCommandController::socketDisconnected()
{
    m_closeAnnounced = true;
    emit connectionClosed();
}

bool NevCommandController::sendCommand(NevControlMsgPayload& payload)
{
    if (!isConnected()) {
        emit error(CTRL_ERR_NOT_CONNECTED);
        return false;
    }
    NevControlMessage message(&payload);
    if (message.frameSize() > FrameBufferSize) {
        pelCDebug(control) << "NevCommandController::sendCommand: command of" << message.frameSize()
                           << "bytes does not fit the" << FrameBufferSize << "byte frame";
        emit error(CTRL_ERR_COMMAND_TOO_LARGE);
        return false;
    }
    uint8_t frame[FrameBufferSize];
    size_t size = 0;
    message.serialize(&size, frame);
    return m_socket.write(reinterpret_cast<const char*>(frame), qint64(size)) == qint64(size);
}

void NevCommandController::handleSocketDisconnect()
{
    pelCDebug(control) << "The CNC channel is disconnected for " << m_hostAddress;
}

void NevCommandController::readStream()
{
    // Take what the ring has room for, decode it, and go on while the socket
    // holds more: a later readyRead comes only with new bytes, so what was
    // left behind would otherwise wait for the device's next response.
    do {
        const qint64 room = qint64(std::min<size_t>(m_buffer.freeSpace(), m_chunk.size()));
        const qint64 got = m_socket.read(m_chunk.data(), room);
        if (got <= 0)
            break;
        m_buffer.write(reinterpret_cast<const uint8_t*>(m_chunk.data()), size_t(got));

        ControlResponseEvent event(&m_buffer);
        NevFramePump::drain(m_processor, event, [this](NevControlMessage* message) {
            // Receivers of responseReceived see the message before the
            // controller takes it apart.
            emit responseReceived(message);
            handleCmdResponse(message);
            if (!m_keepConnection)
                m_socket.close();
        });
    } while (m_socket.bytesAvailable() > 0 && m_buffer.freeSpace() > 0);
}

void NevCommandController::handleCmdResponse(NevControlMessage* message)
{
    NevControlMsgPayload* payload = message->payload();
    delete message;
    switch (payload->commandCode()) {
    case NevJobSetupCmd::Code:
        emit jobSetupResponse(std::shared_ptr<const NevJobSetupCmd>(static_cast<NevJobSetupCmd*>(payload)));
        break;
    case NevEnquireCmd::Code:
        emit enquireResponse(std::shared_ptr<const NevEnquireCmd>(static_cast<NevEnquireCmd*>(payload)));
        break;
    default:
        delete payload;
        break;
    }
}
