// SPDX-License-Identifier: MIT
#include "simcontrolservice.h"

#include "simfleet.h"
#include "simrecorder.h"
#include "simtcplistener.h"
#include "simvantorframe.h"

#include "nevjobtagregistry.h"
#include "nevutil.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

RECSIM_SERVICE(SimControlService, "control");

namespace {

constexpr uint8_t SetTime = 0x41;
constexpr uint8_t JobSetup = 0x44;
constexpr uint8_t Enquiry = 0x45;
constexpr uint16_t TagBased = 20;
constexpr uint16_t Rejected = 0xFFFF;
// The one key whose value is an array of serials; the other keys hold a single number.
constexpr int DeviceList = 0x8000;

// The keys a recorder of ours understands; anything else in a setup is
// passed over.
bool knownKey(int key)
{
    return (key >= 0 && key <= 20) || (key >= 0x4001 && key <= 0x4007) || key == DeviceList;
}

// Writes exactly width bytes: longer text is cut, shorter text is filled with NULs. Text that
// fills the field has no NUL at its end.
void putText(SimWireWriter& w, const QString& text, int width)
{
    QByteArray bytes = text.toLatin1().left(width);
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    w.bytes(reinterpret_cast<const uint8_t*>(bytes.constData()), width);
}

// The settings a recorder starts with when its entry names none.
SimControlService::Settings defaultSettings()
{
    return {{9, 0}, {10, 1}, {14, 128000}, {15, 24}, {16, 0}, {18, 1}, {19, 10}};
}

QJsonObject settingsJson(const SimControlService::Settings& settings)
{
    QJsonObject o;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        o.insert(QString::number(it.key()), it.value());
    return o;
}

} // namespace

SimControlService::SimControlService(SimFleet& fleet)
    : SimService(fleet)
{ }

// Reads settings whose keys are numbers or tag names. A missing or null value gives the defaults,
// while an empty object gives no settings at all. On failure, settings may already hold the
// entries read before the bad one.
bool SimControlService::parseSettings(const QJsonValue& value, Settings* settings, QString* error)
{
    settings->clear();
    if (value.isUndefined() || value.isNull()) {
        *settings = defaultSettings();
        return true;
    }
    if (!value.isObject()) {
        *error = QStringLiteral("\"jobSettings\" must be an object of key or name to value");
        return false;
    }
    const QJsonObject o = value.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        bool numeric = false;
        // Base 0 accepts C notation, so "0x4001" and "16385" name the same key. What is not a
        // number is looked up as a tag name.
        int key = it.key().toInt(&numeric, 0);
        if (!numeric) {
            const NevJobTagInfo* info = NevJobTagRegistry::findByName(it.key().toStdString());
            if (!info) {
                *error = QStringLiteral("\"jobSettings\": unknown tag \"%1\"").arg(it.key());
                return false;
            }
            key = info->key;
        }
        // Keys travel as 16-bit words, so a larger one could not be sent.
        if (key < 0 || key > 0xFFFF) {
            *error = QStringLiteral("\"jobSettings\": key %1 out of range").arg(it.key());
            return false;
        }
        if (key == DeviceList) {
            if (!it.value().isArray()) {
                *error = QStringLiteral("\"jobSettings\": the device list is an array of serials");
                return false;
            }
            settings->insert(key, it.value());
        } else if (it.value().isDouble()) {
            // Held as double because JSON has no other number type; it represents each 32-bit
            // value exactly, signed or unsigned.
            settings->insert(key, it.value().toDouble());
        } else {
            *error = QStringLiteral("\"jobSettings\": %1 needs a number").arg(it.key());
            return false;
        }
    }
    return true;
}

bool SimControlService::start(QString* error)
{
    QSet<uint32_t> taken;
    for (SimRecorder* r : fleet().recorders()) {
        Settings settings;
        if (!parseSettings(r->value(QStringLiteral("jobSettings")), &settings, error)) {
            *error = QStringLiteral("control: %1: %2").arg(r->label(), *error);
            return false;
        }
        // Stored by key number, so that "list" shows what a setup changed.
        r->setValue(QStringLiteral("jobSettings"), settingsJson(settings));

        auto* listener = new SimTcpListener(r, Port, this);
        m_listeners.insert(r, listener);
        connect(listener, &SimTcpListener::newConnection, this, [this, r](QTcpSocket* socket) { accepted(r, socket); });
        QString why;
        if (listener->followKeys(QStringLiteral("control"), DefaultDelayMs, &why))
            taken.insert(r->netInfo().ipAddress().toInt());
        else if (taken.contains(r->netInfo().ipAddress().toInt()))
            qWarning().noquote() << "recsim:" << r->label() << "shares its address; port 50000 stays with the first";
        else if (r->address().isNull())
            continue; // no address of its own: nothing to listen on
        else {
            *error = QStringLiteral("control: %1: %2").arg(r->label(), why);
            return false;
        }
    }
    return true;
}

// Claims just control-stats and returns false for other words, so the console can ask the next
// service. The counters cover all recorders together.
bool SimControlService::handleCommand(const QStringList& words, QString* reply, bool* failed)
{
    Q_UNUSED(failed)
    if (words.value(0) != QLatin1String("control-stats"))
        return false;
    *reply = QStringLiteral("enquiries=%1 jobsetups=%2 settimes=%3 unknown=%4")
                 .arg(m_enquiries)
                 .arg(m_jobSetups)
                 .arg(m_setTimes)
                 .arg(m_unknown);
    return true;
}

void SimControlService::accepted(SimRecorder* recorder, QTcpSocket* socket)
{
    Connection c;
    c.recorder = recorder;
    m_connections.insert(socket, c);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readCommands(socket); });
    // The socket outlives the disconnect until the event loop deletes it, and its Connection entry
    // goes only with destroyed. Code that runs in between still finds the entry and has to look at
    // the socket's state.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
}

// Called for whatever piece of the stream has arrived, so a frame may be spread over several calls
// and one call may bring several frames.
void SimControlService::readCommands(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    QByteArray& pending = it->pending;
    pending += socket->readAll();
    SimRecorder* recorder = it->recorder;
    // Frames: "*", code, length, payload, CRC. Bytes before a "*" are noise;
    // an incomplete frame waits for the rest.
    for (;;) {
        const int star = pending.indexOf(char(SimVantorFrame::Marker));
        if (star < 0) {
            pending.clear();
            return;
        }
        pending.remove(0, star);
        if (pending.size() < 4)
            return;
        // The length is little endian and counts the payload alone. Bytes 0A 00 mean 10, so the
        // frame is complete at 4 + 10 + 2 = 16 bytes.
        const int length = uchar(pending[2]) | (uchar(pending[3]) << 8);
        if (pending.size() < 4 + length + 2)
            return;
        const uint8_t code = uint8_t(pending[1]);
        const QByteArray payload = pending.mid(4, length);
        // The frame is taken out before it is handled, so that the next pass starts behind it.
        pending.remove(0, 4 + length + 2);
        handleFrame(socket, recorder, code, payload);
        // Handling a frame may end the connection and remove its entry. pending refers into that
        // entry, so it must not be touched again until this check has passed.
        if (!m_connections.contains(socket))
            return;
    }
}

void SimControlService::handleFrame(QTcpSocket* socket, SimRecorder* recorder, uint8_t code, const QByteArray& payload)
{
    switch (code) {
    case Enquiry:
        ++m_enquiries;
        answer(socket, recorder, Enquiry, enquiryPayload(recorder));
        break;
    case JobSetup:
        ++m_jobSetups;
        answer(socket, recorder, JobSetup, jobSetupPayload(recorder, payload));
        break;
    case SetTime: {
        ++m_setTimes;
        SimWireReader in(payload);
        // A recorder whose clock runs off keeps the time it was given
        // shifted by that much, and answers with what it keeps.
        const int32_t time = int32_t(in.u32() + uint32_t(recorder->intValue(QStringLiteral("clockOffset"), 0)));
        recorder->setValue(QStringLiteral("clock"), double(time));
        SimWireWriter out;
        out.u32(uint32_t(time));
        answer(socket, recorder, SetTime, out.data());
        break;
    }
    default:
        ++m_unknown;
        qWarning().noquote() << "recsim:" << recorder->label() << "ignores command code" << code;
        break;
    }
}

// Builds a fixed head followed by as many sections as the enqSections key asks for. Field order
// and widths are the wire format, so a new field must not be put between existing ones.
QByteArray SimControlService::enquiryPayload(const SimRecorder* r) const
{
    // The section count is sent as one byte, hence the limit of 255; a negative value counts as
    // none.
    const int sections = qBound(0, r->intValue(QStringLiteral("enqSections"), 5), 255);
    const int type = r->type();
    SimWireWriter w;
    w.u16(r->serial());
    putText(w, r->stringValue(QStringLiteral("firmwareVer"), QStringLiteral("2.4.1")), 8);
    putText(w, r->stringValue(QStringLiteral("buildDate"), QStringLiteral("Jan 15 2024 12:00")), 18);
    w.u8(uint8_t(type));
    w.u8(uint8_t(r->intValue(QStringLiteral("status"), 0)));
    w.u16(0); // reserved
    w.u8(uint8_t(sections));
    // Negative values go out as 16-bit two's complement: -165 becomes 0xFF5B.
    if (sections >= 1)
        w.u16(uint16_t(int16_t(r->intValue(QStringLiteral("sensitivity"), -165))));
    if (sections >= 3) {
        w.u16(uint16_t(int16_t(r->intValue(QStringLiteral("temperature"), 20))));
        w.u16(uint16_t(r->intValue(QStringLiteral("humidity"), 35)));
        w.u8(uint8_t(r->intValue(QStringLiteral("battStat"), 0)));
        w.u8(uint8_t(r->intValue(QStringLiteral("battPercent"), 100)));
        w.u8(uint8_t(r->intValue(QStringLiteral("hardwareRev"), 1)));
        w.u8(uint8_t(r->intValue(QStringLiteral("linkType"), 3)));
    }
    if (sections >= 4) {
        putText(w, r->stringValue(QStringLiteral("firmwareRel"), QStringLiteral("2.4")), 8);
        w.u8(uint8_t(r->intValue(QStringLiteral("syncStat"), 0)));
        w.u8(uint8_t(r->intValue(QStringLiteral("timeSrc"), 0)));
    }
    if (sections >= 5) {
        const QString model = r->stringValue(
            QStringLiteral("modelString"), QString::fromStdString(NevUtil::deviceTypeStr(t_eDEVICE_TYPE(type))));
        const QByteArray text = model.toLatin1();
        w.bytes(reinterpret_cast<const uint8_t*>(text.constData()), text.size());
        // The model text has no fixed width, so this NUL marks its end.
        w.u8(0);
    }
    // Later firmware adds sections we do not know; send some bytes for them.
    for (int s = 5; s < sections; ++s)
        w.u32(0xA5A5A5A5u);
    return w.data();
}

QByteArray SimControlService::jobSetupPayload(SimRecorder* r, const QByteArray& request)
{
    SimWireWriter w;
    if (r->value(QStringLiteral("jobSetupReject")).toBool()) {
        w.u16(Rejected);
        return w.data();
    }
    Settings settings;
    QString ignored;
    parseSettings(r->value(QStringLiteral("jobSettings")), &settings, &ignored);

    SimWireReader in(request);
    if (in.u16() == TagBased) {
        const int count = in.u16();
        int pos = 4;
        for (int i = 0; i < count && pos + 4 <= request.size(); ++i) {
            // The reader keeps a reference: the bytes must outlive it.
            const QByteArray headBytes = request.mid(pos, 4);
            SimWireReader head(headBytes);
            const int key = head.u16();
            const int length = head.u16();
            const QByteArray value = request.mid(pos + 4, length);
            pos += 4 + length;
            if (!knownKey(key))
                continue;
            SimWireReader v(value);
            if (key == DeviceList) {
                QJsonArray serials;
                const int n = v.u16();
                for (int k = 0; k < n && 2 + 2 * k + 2 <= value.size(); ++k)
                    serials.append(int(v.u16()));
                settings.insert(key, serials);
            } else {
                const bool isSigned = key == 1 || key == 3;
                const uint32_t raw = v.u32();
                settings.insert(key, isSigned ? double(int32_t(raw)) : double(raw));
            }
        }
        storeAsFirmwareWould(r, &settings);
        r->setValue(QStringLiteral("jobSettings"), settingsJson(settings));
    }

    // The settings as stored, in ascending key order.
    w.u16(TagBased);
    w.u16(uint16_t(settings.size()));
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        w.u16(uint16_t(it.key()));
        if (it.key() == DeviceList) {
            const QJsonArray serials = it.value().toArray();
            const int n = serials.size();
            w.u16(uint16_t(2 + 2 * n + (n % 2 ? 2 : 0)));
            w.u16(uint16_t(n));
            for (const QJsonValue& s : serials)
                w.u16(uint16_t(s.toInt()));
            if (n % 2)
                w.u16(0);
        } else {
            w.u16(4);
            const double v = it.value().toDouble();
            w.u32(v < 0 ? uint32_t(int32_t(v)) : uint32_t(v));
        }
    }
    return w.data();
}

// Firmware stores what it can: a key under jobSetupKeep holds that value
// whatever was asked, a key under jobSetupDrop ("all": every key) is not
// stored at all, so the answer leaves it out.
void SimControlService::storeAsFirmwareWould(const SimRecorder* r, Settings* settings)
{
    Settings keep;
    QString ignored;
    const QJsonValue kept = r->value(QStringLiteral("jobSetupKeep"));
    if (kept.isObject() && parseSettings(kept, &keep, &ignored)) {
        for (auto it = keep.cbegin(); it != keep.cend(); ++it)
            settings->insert(it.key(), it.value());
    }
    const QJsonValue dropped = r->value(QStringLiteral("jobSetupDrop"));
    if (dropped.toString() == QLatin1String("all")) {
        settings->clear();
        return;
    }
    for (const QJsonValue entry : dropped.toArray()) {
        Settings one;
        if (parseSettings(QJsonObject {{entry.isString() ? entry.toString() : QString::number(entry.toInt()), 0}}, &one,
                &ignored))
            settings->remove(one.firstKey());
    }
}

void SimControlService::answer(QTcpSocket* socket, const SimRecorder* r, uint8_t code, const QByteArray& payload)
{
    if (!r->value(QStringLiteral("controlAnswer"), true).toBool())
        return;
    QByteArray bytes = QByteArray::fromHex(r->stringValue(QStringLiteral("controlNoise")).toLatin1());
    for (const QJsonValue extra : r->value(QStringLiteral("controlExtraCodes")).toArray())
        bytes += SimVantorFrame::build(uint8_t(extra.toInt()), QByteArrayLiteral("unasked"));
    bytes += SimVantorFrame::build(code, payload);

    const int delayMs = r->intValue(QStringLiteral("controlReplyDelayMs"), 0);
    if (delayMs > 0)
        QTimer::singleShot(delayMs, socket, [this, socket, bytes] { enqueue(socket, bytes); });
    else
        enqueue(socket, bytes);
}

void SimControlService::enqueue(QTcpSocket* socket, const QByteArray& bytes)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->outgoing += bytes;
    // While pumping is set a timer is already due and will send the new bytes in turn; a second
    // pump would upset the pauses between pieces.
    if (!it->pumping)
        pump(socket);
}

// Sends one piece and, while bytes remain, arranges its own next call. With controlSplit at 15, a
// 40-byte answer goes out as 15, 15 and 10 bytes; at 0 it goes in one write.
void SimControlService::pump(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = *it;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // Nothing more can be sent, so the remainder is dropped and the chain of timers ends.
        c.outgoing.clear();
        c.pumping = false;
        return;
    }
    const int piece = c.recorder->intValue(QStringLiteral("controlSplit"), 0);
    const int n = piece > 0 ? qMin(piece, c.outgoing.size()) : c.outgoing.size();
    socket->write(c.outgoing.left(n));
    // Hands the piece to the system now; otherwise Qt could hold it and join it with the next one.
    socket->flush();
    c.outgoing.remove(0, n);
    c.pumping = !c.outgoing.isEmpty();
    if (c.pumping) {
        const int pauseMs = c.recorder->intValue(QStringLiteral("controlSplitDelayMs"), 20);
        QTimer::singleShot(pauseMs, socket, [this, socket] { pump(socket); });
    }
}
