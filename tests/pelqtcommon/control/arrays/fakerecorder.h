// SPDX-License-Identifier: MIT
#pragma once

#include "fakestreamrecorder.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamframe.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A recorder's command and stream ports on one loopback address, in this
// process: the command port echoes every frame back (so a job setup is
// confirmed with the settings sent), the stream port answers the start
// frame with one event header naming the recorder and one data frame.
class FakeRecorder : public QObject
{
    Q_OBJECT

public:
    FakeRecorder(quint16 serial, const QString& address)
        : m_serial(serial)
        , m_address(address)
        , m_stream(QHostAddress(address), 51678)
    {
        connect(&m_command, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_command.nextPendingConnection()) {
                ++commandConnections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray bytes = s->readAll();
                    commandBytes += bytes.size();
                    ++commandReads;
                    s->write(bytes);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_stream.onReceived = [this](QTcpSocket* s, const QByteArray& bytes) {
            if (bytes.startsWith(char(NevStreamFrame::CODE_START)))
                sendEvent(s);
        };
    }

    bool listen() { return m_command.listen(QHostAddress(m_address), 50000) && m_stream.server.isListening(); }

    int streamConnections() const { return m_stream.peers.size(); }
    int streamDisconnects() const { return m_stream.disconnects; }

    int commandConnections = 0;
    int commandReads = 0;
    qint64 commandBytes = 0;

private:
    void sendEvent(QTcpSocket* s)
    {
        using W = NevStreamChunkWriter;
        const uint8_t fw[3] = {2, 1, 0};
        W::Bytes header;
        W::eventKeyV1(header, 100, 1, 1);
        W::deviceInfoV1(header, 5, fw, m_serial, -170, 1);
        W::streamStatus(header, 20, 30, 90, 0, 0, 1);
        W::wavSetup(header, 512000, 0, 3, 1);
        W::Bytes data;
        W::eventKeyV1(data, 100, 1, 1);
        const uint8_t samples[30] = {};
        W::streamData(data, 0, 1, 3, 10, samples);
        std::vector<uint8_t> out = NevStreamFrame::build(NevStreamFrame::CODE_EVENT_HEADER, header);
        NevStreamFrame::append(out, NevStreamFrame::CODE_DATA, data.data(), data.size());
        s->write(reinterpret_cast<const char*>(out.data()), qint64(out.size()));
    }

    quint16 m_serial;
    QString m_address;
    QTcpServer m_command;
    FakeStreamRecorder m_stream;
};
