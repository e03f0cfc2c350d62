// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "circularbytebuffer.h"
#include "nevport.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "nevstreammessage.h"
#include "nevstreamnotifypayload.h"
#include "nevstreamprocessor.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpSocket;

// Runs one data stream from one recorder: connects to its stream port,
// sends the start frame and publishes every event header, data block and
// notification as a signal carrying a shared pointer to the payload, so
// that consumers on other threads can keep it. Progress and failures come
// as short texts for the user (streamStatus, error).
//
// startStream returns at once; the connection settles later in the event
// loop, as streamStatus("Stream started, waiting for data..."), then
// streamStarted, or as the failure below.
//
// Signals for each situation, in order:
//   connect fails or times out   streamStopped, error(socket's text)
//   recorder sends notification  streamStopped, streamStatus(text), streamNotify, streamStopped
//                                (still streaming: the recorder's close that follows is a lost connection)
//   connection lost              error("The stream connection has been lost!")
//   stopStream                   streamStopped, then disconnected() once the socket has closed
//
// The constructor takes no parent so that an array controller can move
// the controller to a thread of its own.
class PELQTCOMMON_EXPORT NevStreamController : public QObject
{
    Q_OBJECT

public:
    static constexpr size_t BUFFER_CAPACITY = 65536;
    // Long enough for a satellite hop (600 ms round trip) on which the
    // first two connection requests are lost: the kernel sends the third
    // 3 s after the second, 7 s after the first.
    static constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 10000;

    explicit NevStreamController(NevPort port = PORT_STREAM);
    ~NevStreamController() override;

    void setIpAddr(QString host);
    QString ipAddr() const { return m_host; }
    NevPort port() const { return m_port; }
    // How long a connection may take before startStream gives up on it;
    // applies from the next startStream on.
    void setConnectTimeoutMs(int ms) { m_connectTimeout = ms; }
    int connectTimeoutMs() const { return m_connectTimeout; }

    // Opens a new connection (dropping any earlier one, connected or still
    // connecting) without waiting for it.
    void startStream();
    void stopStream();
    bool isStreaming() const { return m_streaming; }

signals:
    // Not emitted: each message goes from the read loop straight to
    // handleStreamMessage, which owns it. Kept for source compatibility.
    void messageReceived(NevStreamMessage* message);
    void eventHeader(std::shared_ptr<NevStreamEventHeaderPayload> header);
    void streamData(std::shared_ptr<NevStreamDataPayload> data);
    void streamNotify(std::shared_ptr<NevStreamNotifyPayload> notify);
    void streamStopped();
    // After the start frame has been written.
    void streamStarted();
    void disconnected();
    void error(QString errStr);
    void streamStatus(QString status);

public slots:
    void handleSocketDisconnect();
    void handleStreamMessage(NevStreamMessage* msg);

private:
    // What one readyRead takes from the descriptor at most.
    static constexpr size_t DIRECT_READ_LIMIT = 16 * BUFFER_CAPACITY;
    // The stop frame only has to reach the kernel's send buffer.
    static constexpr int STOP_WAIT_MS = 500;

    void onConnected();
    void onConnectFailed(const QString& err);
    void readStream();
    void releaseSocket();
    void discardBuffered();

    CircularByteBuffer m_buffer;
    NevStreamProcessor m_processor;
    QTcpSocket* m_socket = nullptr;
    bool m_streaming = false;
    QString m_host;
    int m_connectTimeout = DEFAULT_CONNECT_TIMEOUT_MS;
    QTimer m_connectTimer;
    NevPort m_port;
    // Bumped whenever the connection is replaced or stopped, so that a read
    // loop notices when a slot it signalled did so.
    quint64 m_generation = 0;
};

Q_DECLARE_METATYPE(std::shared_ptr<NevStreamEventHeaderPayload>)
Q_DECLARE_METATYPE(std::shared_ptr<NevStreamDataPayload>)
Q_DECLARE_METATYPE(std::shared_ptr<NevStreamNotifyPayload>)
