// SPDX-License-Identifier: MIT
#pragma once

#include "pelnethostinfo.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// One simulated recorder: identity, network settings, power, and its entry
// of the fleet file, where each service finds its own keys. Settings and
// power change through SimFleet, which keeps the interface's addresses in
// step; services follow the signals.
class SimRecorder : public QObject
{
    Q_OBJECT

public:
    SimRecorder(
        quint16 serial, int type, const PelNetHostInfo& netInfo, const QJsonObject& config, QObject* parent = nullptr);

    quint16 serial() const { return m_serial; }
    int type() const { return m_type; }
    const PelNetHostInfo& netInfo() const { return m_netInfo; }
    const PelMacAddr& mac() const { return m_netInfo.macAddress(); }
    // The recorder's address; null for 0.0.0.0.
    QHostAddress address() const;
    bool isOnline() const { return m_online; }

    // The recorder's object of the fleet file, every key as written
    // (services read theirs with value()); the core keys reflect the
    // current settings.
    const QJsonObject& config() const { return m_config; }
    QJsonValue value(const QString& key, const QJsonValue& fallback = QJsonValue()) const;
    int intValue(const QString& key, int fallback) const;
    QString stringValue(const QString& key, const QString& fallback = QString()) const;
    void setValue(const QString& key, const QJsonValue& value);

    // "#1001 type 5 10.77.1.1" for logs.
    QString label() const;

signals:
    // The address, mask, gateway, DNS server or mode changed; the new
    // address is already on the interface, the old one still is.
    void settingsChanged(const PelNetHostInfo& previous);
    // Powered off (a reset, the "off" command) or on again. Going off,
    // services close first and the address goes after; going on, the
    // address comes first.
    void onlineChanged(bool online);
    void configChanged(const QString& key);

private:
    friend class SimFleet;
    void setNetInfo(const PelNetHostInfo& info);
    void setOnline(bool online) { m_online = online; }

    quint16 m_serial;
    int m_type;
    PelNetHostInfo m_netInfo;
    QJsonObject m_config;
    bool m_online = true;
};
