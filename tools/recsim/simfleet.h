// SPDX-License-Identifier: MIT
#pragma once

#include "simaddressmanager.h"
#include "simrecorder.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

// The simulated recorders and the addresses they hold. Recorders come from
// a fleet file (a JSON array of recorder objects, or an object with such an
// array under "recorders") and/or are generated; see README.md for keys.
class SimService;

class SimFleet : public QObject
{
    Q_OBJECT

public:
    struct Generation
    {
        int count = 0;
        uint32_t baseIp = 0; // first address; .0 and .255 are skipped
        uint32_t mask = 0xFFFF0000;
        uint32_t gateway = 0;
        int firstSerial = 1;
        int type = -1; // -1: a mix of every recorder type
        QString mode = QStringLiteral("static"); // static, dhcp or mixed
        QJsonObject extra; // service keys given to every one
    };

    explicit SimFleet(QObject* parent = nullptr);

    bool loadFile(const QString& path, QString* error);
    bool loadJson(const QByteArray& json, QString* error);
    bool addRecorder(const QJsonObject& object, QString* error);
    bool generate(const Generation& generation, QString* error);

    const QList<SimRecorder*>& recorders() const { return m_recorders; }
    SimRecorder* recorderBySerial(quint16 serial) const;
    QJsonArray toJson() const;

    SimAddressManager& addresses() { return m_addresses; }
    // Every running service, in start order (for services that hand work
    // to each other, like connections accepted on port 21).
    const QList<SimService*>& services() const { return m_services; }
    void setServices(const QList<SimService*>& services) { m_services = services; }
    // Puts every online recorder's address on the interface.
    bool bringUp(QString* error);

    // Moves the recorder to new settings: new address up, services told,
    // old address down.
    bool applySettings(SimRecorder* recorder, const PelNetHostInfo& info, QString* error);
    bool setOnline(SimRecorder* recorder, bool online, QString* error);

    // Parsers shared with services: "a.b.c.d" and the MAC text form
    // "00:1a:2b:3c:4d:5e" (first pair is the last stored octet).
    // The network keys (ip, mask, gateway, dns, mode) of a recorder object.
    static bool netInfoFromJson(const QJsonObject& object, const PelMacAddr& mac, PelNetHostInfo* info, QString* error);
    static bool parseIp(const QJsonValue& value, uint32_t* ip);
    static bool parseMac(const QString& text, PelMacAddr* mac);
    static QString macText(const PelMacAddr& mac);

private:
    QList<SimRecorder*> m_recorders;
    SimAddressManager m_addresses;
    QList<SimService*> m_services;
};
