// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "circularbytebuffer.h"
#include "nevcontrolerror.h"
#include "nevcontrolmessage.h"
#include "nevcontrolprocessor.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "pelipaddr.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <vector>

// The command channel to one recorder: sends framed commands, cuts the
// responses out of the received bytes and publishes enquiry and job setup
// responses as signals. Lives on its owner's thread.
class PELQTCOMMON_EXPORT NevCommandController : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 CncPort = 50000;
    static constexpr size_t FrameBufferSize = 1024;
    static constexpr size_t ReceiveBufferSize = 65536;

    explicit NevCommandController(QObject* parent = nullptr);
    ~NevCommandController() override;

    // Aims the controller at a recorder; an open connection is left alone.
    void setIpAddr(PelIpAddr addr);
    QString hostAddress() const { return m_hostAddress; }

    // Open and connected to the configured address.
    bool isConnected() const;
    // True at once when connected; otherwise starts connecting and returns
    // false, and connectionOpen follows on success.
    bool openConnection();
    // Blocks up to connectTimeoutMs for the connection.
    bool connectToCncPort();
    void closeConnection();

    // False when not connected (error follows), when the frame would not
    // fit the frame buffer (error follows, nothing is written), or when the
    // socket did not take the whole frame.
    bool sendCommand(NevControlMsgPayload& payload);

    bool keepConnection() const { return m_keepConnection; }
    void setKeepConnection(bool keep) { m_keepConnection = keep; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    // The socket's description of its last failure.
    QString socketErrorString() const { return m_socket.errorString(); }

signals:
    // Every complete response. The controller releases the message once the
    // signal returns: receivers must not keep it.
    void responseReceived(NevControlMessage* message);
    void connectionOpen();
    // A connection openConnection started did not open: the socket's reason.
    void connectionFailed(const QString& reason);
    void connectionClosed();
    void error(NevControlError err);
    void enquireResponse(std::shared_ptr<const NevEnquireCmd> resp);
    void jobSetupResponse(std::shared_ptr<const NevJobSetupCmd> resp);

public slots:
    void handleSocketDisconnect();
    void readStream();

private:
    void handleCmdResponse(NevControlMessage* message);
    void socketDisconnected();

    CircularByteBuffer m_buffer;
    NevControlProcessor m_processor;
    QTcpSocket m_socket;
    QString m_hostAddress;
    // As the stream's: room for two lost connection requests on a 600 ms
    // round trip.
    int m_connectTimeoutMs = 10000;
    bool m_keepConnection = true;
    bool m_closeAnnounced = false;
    // openConnection's attempt is under way and not yet reported.
    bool m_connecting = false;
    std::vector<char> m_chunk;
};
