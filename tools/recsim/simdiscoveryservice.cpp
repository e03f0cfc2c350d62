// SPDX-License-Identifier: MIT
#include "simdiscoveryservice.h"

#include "simfleet.h"
#include "simrecorder.h"
#include "simvantorframe.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QPointer>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

RECSIM_SERVICE(SimDiscoveryService, "discovery");

namespace {

bool isZero(const PelMacAddr& mac)
{
    return mac == PelMacAddr();
}

// Zero serial, type or MAC in a request means "any".
bool named(const SimRecorder* r, uint8_t type, uint16_t serial, const PelMacAddr& mac)
{
    return (type == 0 || type == static_cast<uint8_t>(r->type())) && (serial == 0 || serial == r->serial()) &&
        (isZero(mac) || mac == r->mac());
}

// The head of an enquiry or a settings change: whom it names and the port
// to answer on (zero: the sender's).
struct RequestHead
{
    uint8_t type = 0;
    uint16_t serial = 0;
    PelMacAddr mac;
    quint16 port = 0;

    // Reads in wire order and leaves the reader just behind the port, where changeSettings goes on
    // with the mode and the addresses. Reordering these reads would shift everything after them.
    RequestHead(SimWireReader& in, quint16 fromPort)
    {
        type = in.u8();
        serial = in.u16();
        uint8_t macBytes[6];
        in.bytes(macBytes, 6);
        mac = PelMacAddr(macBytes);
        port = in.u16();
        if (port == 0)
            port = fromPort;
    }

    bool names(const SimRecorder* r) const { return named(r, type, serial, mac); }
};

// The block has the same order as the one changeSettings reads from a request: mode, address,
// mask, gateway, DNS. Enquiry and change replies share it, so a change here alters both.
void writeSettings(SimWireWriter& w, const PelNetHostInfo& info)
{
    w.u8(static_cast<uint8_t>(info.addressMode()));
    w.u32(info.ipAddress().toInt());
    w.u32(info.subnetMask().toInt());
    w.u32(info.gateway().toInt());
    w.u32(info.dns().toInt());
}

// Type, serial and MAC stand in the order in which RequestHead reads them, but no port follows.
void writeIdentity(SimWireWriter& w, const SimRecorder* r)
{
    w.u8(static_cast<uint8_t>(r->type()));
    w.u16(r->serial());
    w.bytes(r->mac().octets(), 6);
}

QString ipText(uint32_t ip)
{
    return QHostAddress(ip).toString();
}

} // namespace

SimDiscoveryService::SimDiscoveryService(SimFleet& fleet)
    : SimService(fleet)
{
    m_retry.setInterval(1);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SimDiscoveryService::flush);
    connect(&m_socket, &QUdpSocket::readyRead, this, &SimDiscoveryService::readPending);
    m_floodTimer.setInterval(2);
    connect(&m_floodTimer, &QTimer::timeout, this, &SimDiscoveryService::floodTick);
}

bool SimDiscoveryService::start(QString* error)
{
    // Shared, so that a second simulator in the same namespace hears the
    // same broadcasts.
    if (!m_socket.bind(QHostAddress::AnyIPv4, Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("discovery: cannot bind UDP %1: %2").arg(Port).arg(m_socket.errorString());
        return false;
    }
    // The buffers can be set only now, as Qt ignores socket options until bind has created the
    // socket. They are large because one broadcast can make the whole fleet answer at once.
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    m_socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 << 20);
    int on = 1;
    ::setsockopt(static_cast<int>(m_socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    return true;
}

bool SimDiscoveryService::handleCommand(const QStringList& words, QString* reply, bool* failed)
{
    // False tells the caller that the word belongs to someone else. value(0) yields an empty
    // string for an empty list, so no length check is needed.
    Q_UNUSED(failed)
    if (words.value(0) != QLatin1String("discovery-stats"))
        return false;
    *reply = QStringLiteral("requests=%1 replies=%2 flooded=%3 flood-dropped=%4 flooding=%5")
                 .arg(m_requests)
                 .arg(m_replies)
                 .arg(m_floodSent)
                 .arg(m_floodDropped)
                 .arg(m_floods.size());
    return true;
}

void SimDiscoveryService::readPending()
{
    // Empties the socket completely, because Qt does not emit readyRead again for later datagrams
    // while one is left unread.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!datagram.isValid())
            continue;
        const quint16 fromPort = static_cast<quint16>(datagram.senderPort());
        // One datagram may hold several frames. Each is handled, and counted in m_requests, on its
        // own, with the same sender and destination.
        for (const SimVantorFrame& frame : SimVantorFrame::split(datagram.data()))
            handleFrame(frame, datagram.senderAddress(), fromPort, datagram.destinationAddress());
    }
}

// A request sent to one recorder's address reaches only that recorder;
// broadcasts (and anything else) reach the whole segment.
QList<SimRecorder*> SimDiscoveryService::addressees(const QHostAddress& to) const
{
    QList<SimRecorder*> out;
    bool ok = false;
    const uint32_t ip = to.toIPv4Address(&ok);
    if (ok && ip != 0 && ip != 0xFFFFFFFF) {
        for (SimRecorder* r : fleet().recorders()) {
            if (r->isOnline() && r->netInfo().ipAddress().toInt() == ip)
                out.append(r);
        }
        if (!out.isEmpty())
            return out;
    }
    // Offline recorders are left out here as well, which is what keeps a recorder silent after a
    // reset.
    for (SimRecorder* r : fleet().recorders()) {
        if (r->isOnline())
            out.append(r);
    }
    return out;
}

void SimDiscoveryService::handleFrame(
    const SimVantorFrame& frame, const QHostAddress& from, quint16 fromPort, const QHostAddress& to)
{
    ++m_requests;
    const QList<SimRecorder*> candidates = addressees(to);
    switch (frame.code) {
    case SimVantorFrame::Enquiry:
        enquiry(frame, candidates, from, fromPort);
        break;
    case SimVantorFrame::ChangeSettings:
        changeSettings(frame, candidates, from, fromPort);
        break;
    case SimVantorFrame::Reset:
        reset(frame, candidates, from, fromPort);
        break;
    default:
        qInfo().noquote() << "recsim: discovery: ignoring code" << frame.code << "from" << from.toString();
        break;
    }
}

void SimDiscoveryService::enquiry(
    const SimVantorFrame& frame, const QList<SimRecorder*>& candidates, const QHostAddress& from, quint16 fromPort)
{
    SimWireReader in(frame.payload);
    const RequestHead head(in, fromPort);
    int answered = 0;
    for (SimRecorder* r : candidates) {
        if (!head.names(r))
            continue;
        SimWireWriter out;
        writeIdentity(out, r);
        writeSettings(out, r->netInfo());
        reply(r, SimVantorFrame::Enquiry, out.data(), from, head.port);
        if (r->intValue(QStringLiteral("floodRate"), 0) > 0)
            startFlood(r, out.data(), from, head.port);
        ++answered;
    }
    qInfo().noquote() << QStringLiteral("recsim: enquiry from %1:%2 (type %3 serial %4 mac %5): %6 answering")
                             .arg(from.toString())
                             .arg(head.port)
                             .arg(head.type)
                             .arg(head.serial)
                             .arg(SimFleet::macText(head.mac))
                             .arg(answered);
}

void SimDiscoveryService::changeSettings(
    const SimVantorFrame& frame, const QList<SimRecorder*>& candidates, const QHostAddress& from, quint16 fromPort)
{
    SimWireReader in(frame.payload);
    const RequestHead head(in, fromPort);
    const auto mode = static_cast<PelAddressMode>(in.u8());
    const uint32_t ip = in.u32();
    const uint32_t mask = in.u32();
    const uint32_t gateway = in.u32();
    const uint32_t dns = in.u32();
    if (isZero(head.mac))
        return; // a change always names its device
    for (SimRecorder* r : candidates) {
        if (!head.names(r))
            continue;
        int16_t error = static_cast<int16_t>(r->intValue(QStringLiteral("changeError"), 0));
        if (error == 0 && mode != ADDR_MODE_DHCP && mode != ADDR_MODE_STATIC)
            error = 6;
        PelNetHostInfo settings = r->netInfo();
        if (error == 0) {
            if (mode == ADDR_MODE_STATIC) {
                settings = PelNetHostInfo(
                    PelIpAddr(ip), PelIpAddr(mask), PelIpAddr(gateway), PelIpAddr(dns), r->mac(), ADDR_MODE_STATIC);
            } else {
                // The lease a DHCP server would hand out; by default the
                // recorder keeps what it has.
                uint32_t leaseIp = settings.ipAddress().toInt(), leaseMask = settings.subnetMask().toInt();
                uint32_t leaseGateway = settings.gateway().toInt(), leaseDns = settings.dns().toInt();
                SimFleet::parseIp(r->value(QStringLiteral("dhcpIp")), &leaseIp);
                SimFleet::parseIp(r->value(QStringLiteral("dhcpMask")), &leaseMask);
                SimFleet::parseIp(r->value(QStringLiteral("dhcpGateway")), &leaseGateway);
                SimFleet::parseIp(r->value(QStringLiteral("dhcpDns")), &leaseDns);
                settings = PelNetHostInfo(PelIpAddr(leaseIp), PelIpAddr(leaseMask), PelIpAddr(leaseGateway),
                    PelIpAddr(leaseDns), r->mac(), ADDR_MODE_DHCP);
            }
            QString why;
            if (!fleet().applySettings(r, settings, &why)) {
                qWarning().noquote() << "recsim:" << r->label() << "cannot move:" << why;
                error = -1;
                settings = r->netInfo();
            }
        }
        qInfo().noquote() << QStringLiteral("recsim: change for %1 from %2: %3")
                                 .arg(r->label(), from.toString(),
                                     error ? QStringLiteral("rejected with %1").arg(error)
                                           : QStringLiteral("accepted"));
        SimWireWriter out;
        writeIdentity(out, r);
        out.u16(static_cast<uint16_t>(error));
        writeSettings(out, settings);
        reply(r, SimVantorFrame::ChangeSettings, out.data(), from, head.port);
    }
}

void SimDiscoveryService::reset(
    const SimVantorFrame& frame, const QList<SimRecorder*>& candidates, const QHostAddress& from, quint16 fromPort)
{
    static const QRegularExpression form(
        QStringLiteral("^MAC=([0-9a-fA-F]{2}(?::[0-9a-fA-F]{2}){5})(?:;PORT=([0-9]+))?"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(frame.payload));
    PelMacAddr mac;
    if (!match.hasMatch() || !SimFleet::parseMac(match.captured(1), &mac) || isZero(mac))
        return;
    quint16 port = static_cast<quint16>(match.captured(2).toUInt());
    if (port == 0)
        port = fromPort;
    for (SimRecorder* r : candidates) {
        if (r->mac() != mac)
            continue;
        const int silence = r->intValue(QStringLiteral("resetSilenceMs"), DefaultResetSilenceMs);
        qInfo().noquote() << QStringLiteral("recsim: reset of %1 from %2, silent for %3 ms")
                                 .arg(r->label(), from.toString())
                                 .arg(silence);
        const QByteArray text = QStringLiteral("MAC=%1;PORT=%2").arg(SimFleet::macText(mac)).arg(port).toLatin1();
        QPointer<SimRecorder> recorder(r);
        SimFleet* owner = &fleet();
        reply(r, SimVantorFrame::Reset, text, from, port, [recorder, owner, silence]() {
            QString why;
            if (!recorder || !owner->setOnline(recorder, false, &why))
                return;
            // As long as asked, not a twentieth less as a coarse timer may.
            QTimer::singleShot(silence, Qt::PreciseTimer, owner, [recorder, owner]() {
                QString error;
                if (recorder && !recorder->isOnline() && !owner->setOnline(recorder, true, &error))
                    qWarning().noquote() << "recsim:" << recorder->label() << "cannot come back:" << error;
            });
        });
    }
}

void SimDiscoveryService::reply(SimRecorder* recorder, uint8_t code, const QByteArray& payload, const QHostAddress& to,
    quint16 port, const std::function<void()>& afterwards)
{
    Outgoing out {
        SimVantorFrame::build(code, payload), recorder->netInfo().ipAddress().toInt(), to.toIPv4Address(), port};
    const int delay = recorder->intValue(QStringLiteral("replyDelayMs"), 0);
    if (delay <= 0) {
        m_outbox.push_back(out);
        flush();
        if (afterwards)
            afterwards();
        return;
    }
    QPointer<SimRecorder> alive(recorder);
    QTimer::singleShot(delay, this, [this, out, alive, afterwards]() {
        if (!alive || !alive->isOnline())
            return;
        m_outbox.push_back(out);
        flush();
        if (afterwards)
            afterwards();
    });
}

void SimDiscoveryService::flush()
{
    // A frame leaves the queue only once sendNow is done with it, so a full kernel buffer delays
    // answers but neither loses nor reorders them. m_replies also counts frames that sendNow gave
    // up on.
    while (!m_outbox.empty()) {
        if (!sendNow(m_outbox.front())) {
            m_retry.start();
            return;
        }
        m_outbox.pop_front();
        ++m_replies;
    }
}

// One datagram with the recorder's address as source (IP_PKTINFO), so the
// finder sees each reply come from its device. False when the kernel is
// out of buffer space for now; other failures drop the datagram.
bool SimDiscoveryService::sendNow(const Outgoing& out)
{
    const int fd = static_cast<int>(m_socket.socketDescriptor());
    sockaddr_in dest {};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(out.port);
    dest.sin_addr.s_addr = htonl(out.destination);
    iovec iov {const_cast<char*>(out.frame.constData()), static_cast<size_t>(out.frame.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg {};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof(dest);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (out.source != 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        auto* info = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c));
        info->ipi_spec_dst.s_addr = htonl(out.source);
    }
    for (;;) {
        if (::sendmsg(fd, &msg, 0) >= 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
            return false;
        if (errno == EINVAL && msg.msg_control) {
            // The address is not ours (no interface given): plain source.
            msg.msg_control = nullptr;
            msg.msg_controllen = 0;
            continue;
        }
        qWarning().noquote() << "recsim: discovery reply to" << ipText(out.destination) << "failed:" << strerror(errno);
        return true;
    }
}

// The frames of a flood, by the recorder's floodFrames: any of "reply" (its
// enquiry reply), "unknown" (frames of codes nobody knows, one of them a
// line end), "garbage" (bytes without a frame), "cut" (its reply cut
// short), "reset" (reset replies naming itself), comma separated.
void SimDiscoveryService::startFlood(
    SimRecorder* recorder, const QByteArray& reply, const QHostAddress& to, quint16 port)
{
    auto flood = std::make_unique<Flood>();
    const QStringList kinds =
        recorder->value(QStringLiteral("floodFrames"), QStringLiteral("reply")).toString().split(QLatin1Char(','));
    for (const QString& kind : kinds) {
        if (kind == QLatin1String("reply")) {
            flood->frames.push_back(SimVantorFrame::build(SimVantorFrame::Enquiry, reply));
        } else if (kind == QLatin1String("unknown")) {
            flood->frames.push_back(SimVantorFrame::build('A', QByteArrayLiteral("abc")));
            flood->frames.push_back(SimVantorFrame::build('\n', QByteArrayLiteral("x")));
            flood->frames.push_back(SimVantorFrame::build(0xfe, QByteArray(40, '\0')));
        } else if (kind == QLatin1String("garbage")) {
            flood->frames.push_back(QByteArrayLiteral("no frame here \x01\x02\x03"));
        } else if (kind == QLatin1String("cut")) {
            flood->frames.push_back(SimVantorFrame::build(SimVantorFrame::Enquiry, reply).left(10));
        } else if (kind == QLatin1String("reset")) {
            flood->frames.push_back(SimVantorFrame::build(SimVantorFrame::Reset,
                QStringLiteral("MAC=%1;PORT=%2").arg(SimFleet::macText(recorder->mac())).arg(port).toLatin1()));
        }
    }
    if (flood->frames.empty()) {
        qWarning().noquote() << "recsim:" << recorder->label() << "floodFrames names nothing known";
        return;
    }
    flood->source = recorder->netInfo().ipAddress().toInt();
    flood->destination = to.toIPv4Address();
    flood->port = port;
    flood->rate = recorder->intValue(QStringLiteral("floodRate"), 0);
    flood->durationMs = recorder->intValue(QStringLiteral("floodMs"), 5000);
    flood->clock.start();
    qInfo().noquote() << QStringLiteral("recsim: %1 floods %2:%3 with %4 frames a second for %5 ms")
                             .arg(recorder->label(), to.toString())
                             .arg(port)
                             .arg(flood->rate)
                             .arg(flood->durationMs);
    m_floods.push_back(std::move(flood));
    if (!m_floodTimer.isActive())
        m_floodTimer.start();
}

// Sends what each flood owes by now; what the kernel cannot take is dropped,
// as a flooding device would lose it.
void SimDiscoveryService::floodTick()
{
    for (auto it = m_floods.begin(); it != m_floods.end();) {
        Flood& f = **it;
        const qint64 elapsed = std::min(f.clock.elapsed(), f.durationMs);
        const qint64 due = qint64(f.rate * double(elapsed) / 1000.0);
        for (; f.sent < due; ++f.sent) {
            const Outgoing out {f.frames[size_t(f.sent) % f.frames.size()], f.source, f.destination, f.port};
            if (sendNow(out))
                ++m_floodSent;
            else
                ++m_floodDropped;
        }
        if (f.clock.elapsed() >= f.durationMs)
            it = m_floods.erase(it);
        else
            ++it;
    }
    if (m_floods.empty())
        m_floodTimer.stop();
}
