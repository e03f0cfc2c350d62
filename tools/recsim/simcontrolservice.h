// SPDX-License-Identifier: MIT
#pragma once

#include "simservice.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>

class SimTcpListener;

// The command channel, TCP 50000: enquiry (device information from the
// recorder's keys), job setup (applies the tags it knows and answers with
// the settings as stored, or rejects) and set time. For tests it can cut its
// answers into pieces, put noise before them and send frames of the codes
// the desktop side must drop. Keys and commands: README.md.
class SimControlService : public SimService
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 50000;
    static constexpr int DefaultDelayMs = 5000;

    explicit SimControlService(SimFleet& fleet);

    bool start(QString* error) override;
    bool handleCommand(const QStringList& words, QString* reply, bool* failed) override;

    // A recorder's job settings by key: a number, or for the device list
    // an array of serials. Read from and written back to "jobSettings".
    using Settings = QMap<int, QJsonValue>;
    static bool parseSettings(const QJsonValue& value, Settings* settings, QString* error);

private:
    struct Connection
    {
        SimRecorder* recorder = nullptr;
        QByteArray pending;
        // Answers not yet written: pieces go out one per pause, in order,
        // so that a second answer never cuts into the first.
        QByteArray outgoing;
        bool pumping = false;
    };

    void accepted(SimRecorder* recorder, QTcpSocket* socket);
    void readCommands(QTcpSocket* socket);
    void handleFrame(QTcpSocket* socket, SimRecorder* recorder, uint8_t code, const QByteArray& payload);
    QByteArray enquiryPayload(const SimRecorder* recorder) const;
    QByteArray jobSetupPayload(SimRecorder* recorder, const QByteArray& request);
    static void storeAsFirmwareWould(const SimRecorder* recorder, Settings* settings);
    void answer(QTcpSocket* socket, const SimRecorder* recorder, uint8_t code, const QByteArray& payload);
    void enqueue(QTcpSocket* socket, const QByteArray& bytes);
    void pump(QTcpSocket* socket);

    QHash<SimRecorder*, SimTcpListener*> m_listeners;
    QHash<QTcpSocket*, Connection> m_connections;
    int m_enquiries = 0;
    int m_jobSetups = 0;
    int m_setTimes = 0;
    int m_unknown = 0;
};
