// SPDX-License-Identifier: MIT
#include "simhubservice.h"

#include "simfleet.h"
#include "simrecorder.h"
#include "simtcplistener.h"
#include "simvantorframe.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpSocket>

RECSIM_SERVICE(SimHubService, "hub");

namespace {

// SimStreamConfig::fromRecorder() tests for the same number as a literal when it picks the array
// default, so the two must agree.
constexpr int HubType = 8;

QList<quint16> unitsOf(const SimRecorder& hub)
{
    QList<quint16> units;
    for (const QJsonValue v : hub.value(QStringLiteral("units")).toArray()) {
        const int serial = v.toInt(-1);
        if (serial >= 0 && serial <= 0xFFFF)
            units << quint16(serial);
    }
    return units;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

SimHubService::SimHubService(SimFleet& fleet)
    : SimService(fleet)
{
    connect(&m_discovery, &QUdpSocket::readyRead, this, &SimHubService::readEnquiries);
}

// Hub 1001 with units 1002 and 1003 gives
// {"hubSerial":1001,"serialCount":2,"unitSerial0":1002,"unitSerial1":1003}; QJsonObject sorts its
// keys, so the order of insertion does not show.
QByteArray SimHubService::settingsDocument(const SimRecorder& hub)
{
    const QList<quint16> units = unitsOf(hub);
    QJsonObject doc;
    doc.insert(QStringLiteral("serialCount"), units.size());
    for (int i = 0; i < units.size(); ++i)
        doc.insert(QStringLiteral("unitSerial%1").arg(i), int(units.at(i)));
    doc.insert(QStringLiteral("hubSerial"), int(hub.serial()));
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

bool SimHubService::start(QString* error)
{
    bool anyHub = false;
    for (SimRecorder* r : fleet().recorders()) {
        if (r->type() != HubType)
            continue;
        anyHub = true;
        prepareUnits(r);
        auto* listener = new SimTcpListener(r, Port, this);
        m_listeners.insert(r, listener);
        connect(listener, &SimTcpListener::newConnection, this, [this, r](QTcpSocket* socket) { serve(r, socket); });
        connect(r, &SimRecorder::configChanged, this, [this, r, listener](const QString& key) {
            QString why;
            if (key == QLatin1String("hubHttp") && !listener->configureFrom(key, DefaultDelayMs, &why))
                qWarning().noquote() << "recsim:" << r->label() << why;
            if (key == QLatin1String("units"))
                prepareUnits(r);
        });
        if (!listener->configureFrom(QStringLiteral("hubHttp"), DefaultDelayMs, error)) {
            *error = QStringLiteral("hub: %1: %2").arg(r->label(), *error);
            return false;
        }
    }
    // Bound to the broadcast address, beside the discovery service's socket:
    // both hear every limited broadcast, and unicasts stay the discovery
    // service's alone.
    if (anyHub &&
        !m_discovery.bind(
            QHostAddress::Broadcast, DiscoveryPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("hub: cannot bind UDP %1: %2").arg(DiscoveryPort).arg(m_discovery.errorString());
        return false;
    }
    return true;
}

// The hash gives the hubs in no fixed order, which is harmless because the result depends on the
// serial alone. A unit that is off, or whose hubs are all off, is not found.
SimRecorder* SimHubService::attachedUnit(quint16 serial) const
{
    for (auto it = m_listeners.constBegin(); it != m_listeners.constEnd(); ++it) {
        SimRecorder* hub = it.key();
        if (!hub->isOnline() || !unitsOf(*hub).contains(serial))
            continue;
        SimRecorder* unit = fleet().recorderBySerial(serial);
        if (unit && unit->type() != HubType && unit->isOnline())
            return unit;
    }
    return nullptr;
}

void SimHubService::readEnquiries()
{
    while (m_discovery.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_discovery.receiveDatagram();
        for (const SimVantorFrame& frame : SimVantorFrame::split(datagram.data())) {
            if (frame.code != SimVantorFrame::Enquiry)
                continue;
            SimWireReader in(frame.payload);
            const uint8_t type = in.u8();
            const uint16_t serial = in.u16();
            uint8_t mac[6];
            in.bytes(mac, 6);
            quint16 port = in.u16();
            if (port == 0)
                port = quint16(datagram.senderPort());
            // Every other enquiry is the discovery service's to answer.
            SimRecorder* unit = type == HubType && serial != 0 ? attachedUnit(serial) : nullptr;
            if (!unit || unit->address().isNull())
                continue;
            const PelNetHostInfo& info = unit->netInfo();
            SimWireWriter out;
            out.u8(uint8_t(unit->type()));
            out.u16(unit->serial());
            out.bytes(unit->mac().octets(), 6);
            out.u8(uint8_t(info.addressMode()));
            out.u32(info.ipAddress().toInt());
            out.u32(info.subnetMask().toInt());
            out.u32(info.gateway().toInt());
            out.u32(info.dns().toInt());
            // From the unit's own address, as if the unit had answered.
            QUdpSocket reply;
            if (reply.bind(unit->address(), 0)) {
                reply.writeDatagram(
                    SimVantorFrame::build(SimVantorFrame::Enquiry, out.data()), datagram.senderAddress(), port);
                ++m_relayed;
            }
            qInfo().noquote() << QStringLiteral("recsim: hub answers the enquiry for unit %1").arg(serial);
        }
    }
}

void SimHubService::prepareUnits(SimRecorder* hub)
{
    const QList<quint16> units = unitsOf(*hub);
    QJsonArray serials;
    for (quint16 s : units)
        serials.append(int(s));
    // The hub streams its units as the channels of one array.
    if (!hub->config().contains(QStringLiteral("streamUnitSerials")) && !units.isEmpty())
        hub->setValue(QStringLiteral("streamUnitSerials"), serials);
    // Each unit streams as a member of the array: a master chunk, then its
    // own device information on its channel.
    for (int i = 0; i < units.size(); ++i) {
        SimRecorder* unit = fleet().recorderBySerial(units.at(i));
        if (!unit || unit == hub || unit->type() == HubType)
            continue;
        if (!unit->config().contains(QStringLiteral("streamArray")))
            unit->setValue(QStringLiteral("streamArray"), true);
        if (!unit->config().contains(QStringLiteral("streamChannels")))
            unit->setValue(QStringLiteral("streamChannels"), 1);
        if (!unit->config().contains(QStringLiteral("streamUnitSerials")))
            unit->setValue(QStringLiteral("streamUnitSerials"), QJsonArray {int(unit->serial())});
    }
}

// The head buffer lives as long as the socket, whose destruction frees it. A request may arrive in
// pieces, so reads are appended until the blank line is seen. The size limit is tested only while
// that line is missing: an unfinished head of more than 8192 bytes drops the connection.
void SimHubService::serve(SimRecorder* hub, QTcpSocket* socket)
{
    auto* head = new QByteArray;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, socket, [head] { delete head; });
    connect(socket, &QTcpSocket::readyRead, this, [this, hub, socket, head] {
        *head += socket->readAll();
        if (head->contains("\r\n\r\n")) {
            respond(hub, socket, *head);
            head->clear();
        } else if (head->size() > MaxRequestBytes) {
            socket->abort();
        }
    });
}

void SimHubService::respond(SimRecorder* hub, QTcpSocket* socket, const QByteArray& head)
{
    ++m_requests;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray path = requestLine.value(1);

    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
    if (method != "GET") {
        status = 400;
    } else if (path != SettingsPath) {
        status = 404;
    } else {
        status = hub->intValue(QStringLiteral("hubStatus"), 200);
        // Text is served as it is; a JSON value (as `set` gives one) as JSON.
        const QJsonValue custom = hub->value(QStringLiteral("hubBody"));
        if (custom.isString())
            body = custom.toString().toUtf8();
        else if (custom.isObject())
            body = QJsonDocument(custom.toObject()).toJson(QJsonDocument::Compact);
        else if (custom.isArray())
            body = QJsonDocument(custom.toArray()).toJson(QJsonDocument::Compact);
        else if (!custom.isUndefined() && !custom.isNull())
            body = QJsonDocument(QJsonArray {custom}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        else
            body = settingsDocument(*hub);
    }
    if (status != 200 && body.isEmpty()) {
        body = "<html><body>" + QByteArray::number(status) + "</body></html>";
        type = "text/html";
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) +
        "\r\n"
        "Content-Type: " +
        type +
        "\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) +
        "\r\n"
        "Connection: close\r\n\r\n";
    socket->write(response + body);
    socket->disconnectFromHost();
}

// "requests" counts every complete head, 400 and 404 answers included; "relayed" counts only
// replies whose socket could be bound to the unit's address.
bool SimHubService::handleCommand(const QStringList& words, QString* reply, bool* failed)
{
    if (words.value(0) != QLatin1String("hub-stats"))
        return false;
    *failed = false;
    *reply = QStringLiteral("requests=%1 relayed=%2").arg(m_requests).arg(m_relayed);
    return true;
}
