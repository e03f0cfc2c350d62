// SPDX-License-Identifier: MIT
#include "pelarraycontroller.h"

#include "nevnetworkenqirecmd.h"
#include "nevvantorcommand.h"
#include "pelqtdiagnostics.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cmath>

namespace {

// Marks a reply that was aborted for its size, so that handleCgiResponse can tell this from a
// network failure.
const char* const TooLargeProperty = "pelTooLarge";

// Serves for units as well as the hub: the serial is set by the caller, and the type stands until
// a reply overwrites it.
std::shared_ptr<NevDevice> newHubRecord()
{
    return std::make_shared<NevDevice>(0, DEV_BASE_CONTROLLER, PelNetHostInfo());
}

// A JSON number that is a whole value of at least min, capped at max; -1
// for anything else.
qint64 wholeNumber(const QJsonValue& value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return -1;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(min))
        return -1;
    // Too large a value comes back as max + 1, which lets callers tell it from one that fits: with
    // max 0xFFFF, 70000 gives 65536. Comparing as double first keeps a huge number out of the
    // integer cast.
    return d > double(max) ? max + 1 : qint64(d);
}

} // namespace

PelArrayController::PelArrayController(QObject* parent)
    : PelArrayController(QString(), parent)
{ }

PelArrayController::PelArrayController(const QString& serial, QObject* parent)
    : QObject(parent)
    , m_network(this)
    , m_hub(newHubRecord())
{
    m_hub->setSerial(serial.toUShort());
    connect(&m_discovery, &NevVantorController::deviceFound, this, &PelArrayController::handleDeviceFound);
    connect(&m_network, &QNetworkAccessManager::finished, this, &PelArrayController::handleCgiResponse);
}

PelArrayController::~PelArrayController() = default;

void PelArrayController::setHciSerial(uint16_t serial)
{
    m_hub->setSerial(serial);
}

void PelArrayController::setHciNetInfo(const PelNetHostInfo& info)
{
    m_hub->setNetHostInfo(info);
}

void PelArrayController::updateInfo()
{
    NevDevice query(m_hub->serial(), DEV_NONE, PelNetHostInfo());
    m_discovery.netEnquire(query);
}

void PelArrayController::refreshDeviceList()
{
    const PelIpAddr address = m_hub->netHostInfo().ipAddress();
    // 0.0.0.0 would reach this computer, not a hub.
    if (address.toInt() == 0) {
        pelCDebug(control) << "PelArrayController::refreshDeviceList: the hub's address is not known yet";
        return;
    }
    QUrl url;
    url.setScheme("http");
    url.setHost(QString::fromStdString(address.toString()));
    url.setPath(SettingsPath);
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    watchSize(reply);
}

void PelArrayController::watchSize(QNetworkReply* reply)
{
    auto check = [reply](qint64 received, qint64 total) {
        if (received > MaxReplyBytes || total > MaxReplyBytes) {
            reply->setProperty(TooLargeProperty, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, this, check);
    connect(reply, &QNetworkReply::metaDataChanged, this,
        [reply, check] { check(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
}

void PelArrayController::handleCgiResponse(QNetworkReply* reply)
{
    // Tested first because an aborted reply also carries an error code, whose text would hide the
    // real reason.
    if (reply->property(TooLargeProperty).toBool()) {
        const QString text = tr("The hub's settings page is larger than %1 bytes.").arg(MaxReplyBytes);
        pelCDebug(control) << "PelArrayController::handleCgiResponse: Network request returned error: " << text;
        emit error(text);
    } else if (reply->error() != QNetworkReply::NoError) {
        pelCDebug(control) << "PelArrayController::handleCgiResponse: Network request returned error: "
                           << reply->errorString();
        emit error(reply->errorString());
    } else {
        readSettings(reply->read(MaxReplyBytes));
    }
    // Deferred because this slot runs inside a signal about the reply.
    reply->deleteLater();
}

bool PelArrayController::parseSettings(const QByteArray& body, int* count, QMap<uint8_t, uint16_t>* serials)
{
    const QJsonObject doc = QJsonDocument::fromJson(body).object();
    if (!doc.contains("serialCount"))
        return false;
    // A count that is not a whole non-negative number is no count at all:
    // the document is ignored like one without it.
    const qint64 named = wholeNumber(doc.value("serialCount"), 0, MaxUnits);
    if (named < 0) {
        pelCDebug(control) << "PelArrayController::handleCgiResponse: ignoring serialCount" << doc.value("serialCount");
        return false;
    }
    if (named > MaxUnits)
        pelCDebug(control) << "PelArrayController::handleCgiResponse: serialCount"
                           << doc.value("serialCount").toDouble() << "cut to" << MaxUnits;

    *count = int(qMin<qint64>(named, MaxUnits));
    serials->clear();
    for (int i = 0; i < *count; ++i) {
        const QString key = QStringLiteral("unitSerial%1").arg(i);
        // A missing or malformed serial names no unit; its channel stays empty
        // rather than sending an enquiry that every device would answer.
        const qint64 serial = wholeNumber(doc.value(key), 1, 0xFFFF);
        if (serial < 0 || serial > 0xFFFF) {
            pelCDebug(control) << "PelArrayController::handleCgiResponse: no unit serial in" << key;
            continue;
        }
        serials->insert(uint8_t(i + 1), uint16_t(serial));
    }
    return true;
}

void PelArrayController::readSettings(const QByteArray& body)
{
    int count = 0;
    QMap<uint8_t, uint16_t> serials;
    // A rejected page leaves the present list as it was.
    if (!parseSettings(body, &count, &serials))
        return;
    m_channels.clear();
    m_serialCount = count;
    // Forgetting the announced serials lets units that were also in the previous list be announced
    // again.
    m_reportedSerials.clear();
    for (auto it = serials.constBegin(); it != serials.constEnd(); ++it) {
        auto unit = newHubRecord();
        unit->setSerial(it.value());
        m_channels.insert(it.key(), unit);
        m_discovery.netEnquire(*unit);
    }
}

void PelArrayController::handleDeviceFound(std::shared_ptr<NevDevice> device)
{
    if (device)
        handleReply(device->serial(), device->devType(), device->netHostInfo());
}

void PelArrayController::handleVantorMessage(NevVantorCommand* msg)
{
    // The cast gives null for a payload of another kind, so such messages are ignored.
    const auto* reply = msg ? dynamic_cast<const NevNetworkEnqireCmd*>(msg->payload()) : nullptr;
    if (reply)
        handleReply(reply->serialNo(), t_eDEVICE_TYPE(reply->deviceType()), reply->netInfo());
}

void PelArrayController::handleReply(uint16_t serial, t_eDEVICE_TYPE type, const PelNetHostInfo& info)
{
    // A reply from the hub's known address decides its serial, so a hub whose serial was unset or
    // different is still recognised by the comparison below.
    const PelIpAddr hubAddress = m_hub->netHostInfo().ipAddress();
    if (hubAddress.toInt() != 0 && hubAddress == info.ipAddress())
        m_hub->setSerial(serial);

    if (serial == m_hub->serial()) {
        if (type == DEV_BASE_CONTROLLER) {
            m_hub->setDevType(type);
            // Must precede refreshDeviceList, which builds its URL from this address. The page
            // arrives later, so hciInfo goes out before the channel list is renewed.
            m_hub->setNetHostInfo(info);
            refreshDeviceList();
            emit hciInfo(m_hub);
            return;
        }
        if (type == DEV_HYDREL_HF || type == DEV_HYDREL_AF) {
            m_hub->setDevType(type);
            m_hub->setNetHostInfo(info);
            // For these two types no settings page is fetched, and the channel list becomes empty.
            m_channels.clear();
            emit hciInfo(m_hub);
            emit deviceListUpdated();
            return;
        }
    }

    // Once as many serials have been announced as the hub counted, unit replies are dropped until
    // readSettings starts a new list.
    if (m_reportedSerials.size() >= m_serialCount)
        return;

    // qAsConst keeps the loop from detaching the implicitly shared map.
    for (const auto& unit : qAsConst(m_channels)) {
        if (unit->serial() == serial) {
            unit->setDevType(type);
            unit->setNetHostInfo(info);
        }
        if (unit->netHostInfo().ipAddress().toInt() != 0 && !m_reportedSerials.contains(unit->serial())) {
            pelCDebug(control) << "Net Enq Response:"
                               << "Serial:" << unit->serial()
                               << "IP:" << QString::fromStdString(unit->netHostInfo().ipAddress().toString());
            // Each serial is announced once per list. If two channels name the same serial, both
            // records are filled but only the first is announced.
            m_reportedSerials.append(unit->serial());
            emit deviceListUpdated();
        }
    }
}

std::shared_ptr<NevDevice> PelArrayController::channelDevice(uint8_t channel) const
{
    // Channel 0 passes this test but has no entry; like a gap in the list, it yields a null
    // pointer.
    if (channel > m_serialCount)
        return nullptr;
    return m_channels.value(channel);
}

QList<std::shared_ptr<NevDevice>> PelArrayController::deviceList() const
{
    // Ordered by channel with gaps left out, so a position is not a channel number: with channels
    // 1 and 3 filled, index 1 holds channel 3.
    return m_channels.values();
}
