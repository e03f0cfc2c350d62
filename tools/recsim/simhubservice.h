// SPDX-License-Identifier: MIT
#pragma once

#include "simservice.h"

#include <QByteArray>
#include <QHash>
#include <QUdpSocket>

class SimTcpListener;

// The web interface of every simulated hub (type 8): HTTP on port 80 of
// the hub's own address, serving "/cgi-bin/HubSettings.cgi" as a JSON
// document with "serialCount" and "unitSerial0".. for the units listed in
// the hub's "units" key. Keys "hubStatus" and "hubBody" make it answer an
// HTTP error or a document of the test's choosing (README.md, "hub").
//
// A hub also answers the discovery enquiries that name one of its units
// with the hub's own device type (how a client asks for the units a hub
// listed): it replies with the unit's record, from the unit's address.
class SimHubService : public SimService
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 80;
    static constexpr quint16 DiscoveryPort = 62726;
    static constexpr int DefaultDelayMs = 5000;
    static constexpr const char* SettingsPath = "/cgi-bin/HubSettings.cgi";
    // A request head longer than this is not one a hub would wait for.
    static constexpr int MaxRequestBytes = 8192;

    explicit SimHubService(SimFleet& fleet);

    bool start(QString* error) override;
    bool handleCommand(const QStringList& words, QString* reply, bool* failed) override;

    // The settings document of a hub, as served when no "hubBody" is set.
    static QByteArray settingsDocument(const SimRecorder& hub);

private:
    void serve(SimRecorder* hub, QTcpSocket* socket);
    void respond(SimRecorder* hub, QTcpSocket* socket, const QByteArray& head);
    // Gives the hub's units array event headers naming their channel.
    void prepareUnits(SimRecorder* hub);
    void readEnquiries();
    // The unit with this serial of an online hub, or null.
    SimRecorder* attachedUnit(quint16 serial) const;

    QHash<SimRecorder*, SimTcpListener*> m_listeners;
    QUdpSocket m_discovery;
    quint64 m_requests = 0;
    quint64 m_relayed = 0;
};
