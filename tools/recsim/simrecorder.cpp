// SPDX-License-Identifier: MIT
#include "simrecorder.h"

// Holds a simulated recorder's state in two parallel stores: typed network settings and the JSON
// object read by key. The typed readers go through value(), so a missing or null key yields the
// caller's fallback. A single-key write signals its change, while new network settings update both
// stores silently and leave the signalling to the caller.
SimRecorder::SimRecorder(
    quint16 serial, int type, const PelNetHostInfo& netInfo, const QJsonObject& config, QObject* parent)
    : QObject(parent)
    , m_serial(serial)
    , m_type(type)
    , m_netInfo(netInfo)
    , m_config(config)
{ }

QHostAddress SimRecorder::address() const
{
    const uint32_t ip = m_netInfo.ipAddress().toInt();
    return ip ? QHostAddress(ip) : QHostAddress();
}

QJsonValue SimRecorder::value(const QString& key, const QJsonValue& fallback) const
{
    const auto it = m_config.constFind(key);
    return it == m_config.constEnd() || it->isNull() ? fallback : *it;
}

int SimRecorder::intValue(const QString& key, int fallback) const
{
    // Read without a fallback, so a missing key matches neither branch below and ends at the final
    // return.
    const QJsonValue v = value(key);
    if (v.isDouble())
        return v.toInt(fallback);
    if (v.isString()) {
        bool ok = false;
        // Base 0 takes the base from the prefix: "0x10" gives 16, "010" gives 8.
        const int n = v.toString().toInt(&ok, 0);
        return ok ? n : fallback;
    }
    return fallback;
}

QString SimRecorder::stringValue(const QString& key, const QString& fallback) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return fallback;
}

void SimRecorder::setValue(const QString& key, const QJsonValue& value)
{
    m_config.insert(key, value);
    // Emitted after the insert so that handlers read the new value, and also when the value is
    // unchanged.
    emit configChanged(key);
}

QString SimRecorder::label() const
{
    return QStringLiteral("#%1 type %2 %3")
        .arg(m_serial)
        .arg(m_type)
        .arg(QString::fromStdString(m_netInfo.ipAddress().toString()));
}

void SimRecorder::setNetInfo(const PelNetHostInfo& info)
{
    m_netInfo = info;
    m_config.insert(QStringLiteral("ip"), QString::fromStdString(info.ipAddress().toString()));
    m_config.insert(QStringLiteral("mask"), QString::fromStdString(info.subnetMask().toString()));
    m_config.insert(QStringLiteral("gateway"), QString::fromStdString(info.gateway().toString()));
    m_config.insert(QStringLiteral("dns"), QString::fromStdString(info.dns().toString()));
    // A mode that is neither DHCP nor static is kept as its number.
    if (info.addressMode() == ADDR_MODE_DHCP)
        m_config.insert(QStringLiteral("mode"), QStringLiteral("dhcp"));
    else if (info.addressMode() == ADDR_MODE_STATIC)
        m_config.insert(QStringLiteral("mode"), QStringLiteral("static"));
    else
        m_config.insert(QStringLiteral("mode"), static_cast<int>(info.addressMode()));
}
