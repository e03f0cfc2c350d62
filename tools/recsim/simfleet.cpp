// SPDX-License-Identifier: MIT
#include "simfleet.h"

#include "nevutil.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const int RecorderTypes[] = {DEV_HYDREL_LF, DEV_VOCREL, DEV_HYDREL_HF, DEV_HYDREL_AF, DEV_BASE_CONTROLLER,
    DEV_BASE_LINK, DEV_TETHRA, DEV_HYDREL_MF};

bool parseMode(const QJsonValue& value, PelAddressMode* mode)
{
    if (value.isUndefined() || value.isNull()) {
        *mode = ADDR_MODE_STATIC;
        return true;
    }
    if (value.isDouble()) {
        // toInt gives -1 for a fraction, so 1.5 is refused. Any whole number that fits a byte
        // passes, even one that names no mode, so a recorder can report an odd mode.
        const int n = value.toInt(-1);
        if (n < 0 || n > 255)
            return false;
        *mode = static_cast<PelAddressMode>(n);
        return true;
    }
    const QString text = value.toString().toLower();
    if (text == QLatin1String("dhcp"))
        *mode = ADDR_MODE_DHCP;
    else if (text == QLatin1String("static"))
        *mode = ADDR_MODE_STATIC;
    else if (text == QLatin1String("unknown"))
        *mode = ADDR_MODE_UNKNOWN;
    else
        return false;
    return true;
}

bool parseType(const QJsonValue& value, int* type)
{
    // Type 0 is accepted as a number, whereas a name has to resolve to a value above 0.
    if (value.isDouble()) {
        *type = value.toInt(-1);
        return *type >= 0 && *type <= 255;
    }
    const t_eDEVICE_TYPE named = NevUtil::deviceType(value.toString().toStdString());
    *type = named;
    return named > 0;
}

// Unique per serial and type, locally administered.
PelMacAddr derivedMac(int serial, int type)
{
    const uint8_t octets[6] = {static_cast<uint8_t>(serial & 0xFF), static_cast<uint8_t>(serial >> 8),
        static_cast<uint8_t>(type), 0x4E, 0x56, 0x02};
    return PelMacAddr(octets);
}

} // namespace

SimFleet::SimFleet(QObject* parent)
    : QObject(parent)
{ }

bool SimFleet::loadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!loadJson(file.readAll(), error)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    return true;
}

bool SimFleet::loadJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    const QJsonArray list = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("recorders")).toArray();
    // toArray turns a missing or mistyped "recorders" into an empty list, so without this check a
    // wrong file would load as an empty fleet without an error.
    if (!doc.isArray() && !doc.object().value(QStringLiteral("recorders")).isArray()) {
        *error = QStringLiteral("expected an array of recorders or {\"recorders\": [...]}");
        return false;
    }
    // Stops at the first bad entry; the recorders added before it stay in the fleet. Messages
    // count from 1.
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            *error = QStringLiteral("recorder %1 is not an object").arg(i + 1);
            return false;
        }
        if (!addRecorder(list.at(i).toObject(), error)) {
            *error = QStringLiteral("recorder %1: %2").arg(i + 1).arg(*error);
            return false;
        }
    }
    return true;
}

bool SimFleet::addRecorder(const QJsonObject& object, QString* error)
{
    // A missing, fractional or quoted serial becomes -1 and is refused with those out of range.
    const int serial = object.value(QStringLiteral("serial")).toInt(-1);
    if (serial < 0 || serial > 0xFFFF) {
        *error = QStringLiteral("\"serial\" must be a number from 0 to 65535");
        return false;
    }
    int type = 0;
    if (!parseType(object.value(QStringLiteral("type")), &type)) {
        *error = QStringLiteral("\"type\" must be a device type number (0-255) or name");
        return false;
    }
    // The derived MAC stands unless "mac" is present; one that is present but malformed is an
    // error, not a reason to fall back.
    PelMacAddr mac = derivedMac(serial, type);
    if (object.contains(QStringLiteral("mac")) && !parseMac(object.value(QStringLiteral("mac")).toString(), &mac)) {
        *error = QStringLiteral("\"mac\" must look like 00:1a:2b:3c:4d:5e");
        return false;
    }
    PelNetHostInfo info;
    if (!netInfoFromJson(object, mac, &info, error))
        return false;
    // The fleet becomes the QObject parent and so deletes the recorder with itself.
    auto* recorder = new SimRecorder(static_cast<quint16>(serial), type, info, object, this);
    recorder->setNetInfo(info);
    // The configuration gets the resolved values, since the JSON may have given the type by name
    // and no MAC at all.
    recorder->m_config.insert(QStringLiteral("type"), type);
    recorder->m_config.insert(QStringLiteral("mac"), macText(mac));
    if (object.value(QStringLiteral("online")).toBool(true) == false)
        recorder->setOnline(false);
    m_recorders.append(recorder);
    return true;
}

bool SimFleet::generate(const Generation& g, QString* error)
{
    uint64_t ip = g.baseIp;
    for (int i = 0; i < g.count; ++i) {
        while ((ip & 0xFF) == 0 || (ip & 0xFF) == 0xFF)
            ++ip;
        if (ip > 0xFFFFFFFEu) {
            *error = QStringLiteral("addresses run past 255.255.255.254");
            return false;
        }
        const int serial = g.firstSerial + i;
        if (serial > 0xFFFF) {
            *error = QStringLiteral("serial numbers run past 65535");
            return false;
        }
        QJsonObject object = g.extra;
        object.insert(QStringLiteral("serial"), serial);
        object.insert(QStringLiteral("type"),
            g.type >= 0 ? g.type : RecorderTypes[i % (sizeof(RecorderTypes) / sizeof(RecorderTypes[0]))]);
        object.insert(QStringLiteral("ip"), QHostAddress(quint32(ip)).toString());
        object.insert(QStringLiteral("mask"), QHostAddress(g.mask).toString());
        object.insert(QStringLiteral("gateway"), QHostAddress(g.gateway).toString());
        object.insert(QStringLiteral("dns"), QHostAddress(g.gateway).toString());
        const QString mode =
            g.mode == QLatin1String("mixed") ? (i % 2 ? QStringLiteral("dhcp") : QStringLiteral("static")) : g.mode;
        object.insert(QStringLiteral("mode"), mode);
        if (!addRecorder(object, error))
            return false;
        ++ip;
    }
    return true;
}

SimRecorder* SimFleet::recorderBySerial(quint16 serial) const
{
    // addRecorder does not refuse a serial already in use, so with duplicates the one added first
    // is found.
    for (SimRecorder* r : m_recorders) {
        if (r->serial() == serial)
            return r;
    }
    return nullptr;
}

QJsonArray SimFleet::toJson() const
{
    QJsonArray out;
    for (const SimRecorder* r : m_recorders) {
        QJsonObject object = r->config();
        // Replaces the flag from the configuration with the present state.
        object.insert(QStringLiteral("online"), r->isOnline());
        out.append(object);
    }
    return out;
}

bool SimFleet::bringUp(QString* error)
{
    // Offline recorders take their address later, in setOnline. A failure ends the loop and keeps
    // the addresses acquired so far.
    for (SimRecorder* r : qAsConst(m_recorders)) {
        if (r->isOnline() && !m_addresses.acquire(r->netInfo().ipAddress().toInt(), error))
            return false;
    }
    return true;
}

bool SimFleet::applySettings(SimRecorder* recorder, const PelNetHostInfo& info, QString* error)
{
    const PelNetHostInfo previous = recorder->netInfo();
    const uint32_t oldIp = previous.ipAddress().toInt();
    const uint32_t newIp = info.ipAddress().toInt();
    // The new address is acquired before the old one is released, so a failure leaves the recorder
    // as it was. An offline recorder only stores the settings.
    if (recorder->isOnline() && !m_addresses.acquire(newIp, error))
        return false;
    recorder->setNetInfo(info);
    // Listeners already see the new settings and get the old ones as argument; the old address is
    // still held while directly connected slots run.
    emit recorder->settingsChanged(previous);
    if (recorder->isOnline())
        m_addresses.release(oldIp);
    Q_UNUSED(newIp)
    return true;
}

bool SimFleet::setOnline(SimRecorder* recorder, bool online, QString* error)
{
    // No change means success without a signal.
    if (recorder->isOnline() == online)
        return true;
    const uint32_t ip = recorder->netInfo().ipAddress().toInt();
    // The address is acquired before the signal for going online and released after the one for
    // going offline, so directly connected slots find it held both times.
    if (online) {
        if (!m_addresses.acquire(ip, error))
            return false;
        recorder->setOnline(true);
        emit recorder->onlineChanged(true);
    } else {
        recorder->setOnline(false);
        emit recorder->onlineChanged(false);
        m_addresses.release(ip);
    }
    return true;
}

bool SimFleet::netInfoFromJson(const QJsonObject& object, const PelMacAddr& mac, PelNetHostInfo* info, QString* error)
{
    uint32_t ip = 0, mask = 0, gateway = 0, dns = 0;
    if (!parseIp(object.value(QStringLiteral("ip")), &ip)) {
        *error = QStringLiteral("\"ip\" is not an IPv4 address");
        return false;
    }
    mask = PelIpAddr::defaultMask(static_cast<uint8_t>(ip >> 24));
    if (!parseIp(object.value(QStringLiteral("mask")), &mask) ||
        !parseIp(object.value(QStringLiteral("gateway")), &gateway) ||
        !parseIp(object.value(QStringLiteral("dns")), &dns)) {
        *error = QStringLiteral("\"mask\", \"gateway\" and \"dns\" must be IPv4 addresses");
        return false;
    }
    PelAddressMode mode = ADDR_MODE_STATIC;
    if (!parseMode(object.value(QStringLiteral("mode")), &mode)) {
        *error = QStringLiteral("\"mode\" must be \"dhcp\", \"static\", \"unknown\" or a number");
        return false;
    }
    *info = PelNetHostInfo(PelIpAddr(ip), PelIpAddr(mask), PelIpAddr(gateway), PelIpAddr(dns), mac, mode);
    return true;
}

bool SimFleet::parseIp(const QJsonValue& value, uint32_t* ip)
{
    // An absent value counts as success and leaves *ip untouched, so callers must put their
    // default there first.
    if (value.isUndefined() || value.isNull())
        return true;
    bool ok = false;
    // A value that is not a string becomes empty text, which is no address, so it fails.
    const QHostAddress address(value.toString());
    const uint32_t v = address.toIPv4Address(&ok);
    if (!ok)
        return false;
    *ip = v;
    return true;
}

bool SimFleet::parseMac(const QString& text, PelMacAddr* mac)
{
    static const QRegularExpression form(QStringLiteral("^([0-9a-fA-F]{2})(?::([0-9a-fA-F]{2})){5}$"));
    if (!form.match(text).hasMatch())
        return false;
    // The repeated group captures only its last pair, so the pairs come from a split. They are
    // stored in reverse: 00:1a:2b:3c:4d:5e puts 5e in octets[0] and 00 in octets[5].
    const QStringList pairs = text.split(QLatin1Char(':'));
    uint8_t octets[6];
    for (int i = 0; i < 6; ++i)
        octets[5 - i] = static_cast<uint8_t>(pairs.at(i).toUInt(nullptr, 16));
    mac->setOctets(octets);
    return true;
}

QString SimFleet::macText(const PelMacAddr& mac)
{
    return QString::fromStdString(mac.toString());
}
