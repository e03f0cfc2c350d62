// SPDX-License-Identifier: MIT
#include "simstreamservice.h"

#include "pelendian.h"
#include "nevstreamframe.h"
#include "simfleet.h"
#include "simrecorder.h"
#include "simstreamconfig.h"
#include "simstreamsession.h"
#include "simtcplistener.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QTcpSocket>

#include <algorithm>

// Accepts stream connections for each recorder and turns each one into a session that does the
// sending. The configuration is checked for every recorder at start and read again for each
// connection, so changed keys affect new streams but not running ones. Sessions belong to their
// sockets; the service holds guarded pointers, which console commands use to reach those still
// alive. The clock must be started before connections arrive, as it can set where a stream begins.
RECSIM_SERVICE(SimStreamService, "stream");

SimStreamService::SimStreamService(SimFleet& fleet)
    : SimService(fleet)
{ }

bool SimStreamService::start(QString* error)
{
    // Both are taken together so that a second on this clock maps to wall time: 125 s after start,
    // a recorder-clock stream begins at second 125 and its event time is m_clockEpoch + 125.
    m_clock.start();
    m_clockEpoch = QDateTime::currentSecsSinceEpoch();
    QSet<uint32_t> taken;
    for (SimRecorder* r : fleet().recorders()) {
        // A recorder whose stream keys are wrong stops the simulator at once
        // rather than at the first connection.
        SimStreamConfig config;
        QString why;
        if (!SimStreamConfig::fromRecorder(*r, &config, &why)) {
            *error = QStringLiteral("stream: %1: %2").arg(r->label(), why);
            return false;
        }
        auto* listener = new SimTcpListener(r, Port, this);
        m_listeners.insert(r, listener);
        connect(listener, &SimTcpListener::newConnection, this, [this, r](QTcpSocket* socket) { accepted(r, socket); });
        if (listener->followKeys(QStringLiteral("stream"), DefaultDelayMs, &why)) {
            // Only addresses whose listener came up are recorded. A later failure on the same
            // address is then a warning, while a failure on any other address stops the start.
            taken.insert(r->netInfo().ipAddress().toInt());
        } else if (taken.contains(r->netInfo().ipAddress().toInt())) {
            qWarning().noquote() << "recsim:" << r->label()
                                 << "shares its address; the stream port stays with the first";
        } else {
            *error = QStringLiteral("stream: %1: %2").arg(r->label(), why);
            return false;
        }
    }
    return true;
}

void SimStreamService::accepted(SimRecorder* r, QTcpSocket* socket)
{
    // The session is a child of the socket, so this deletes both.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    // Keys may have changed since start; a bad one now only refuses this
    // stream.
    SimStreamConfig config;
    QString why;
    if (!SimStreamConfig::fromRecorder(*r, &config, &why)) {
        qWarning().noquote() << "recsim:" << r->label() << why;
        socket->disconnectFromHost();
        return;
    }
    // Only live sessions count: with a limit of 2 and two alive, the third connection gets the
    // notification and is closed. The check must come before the new session joins the list.
    if (config.maxClients > 0 && sessions(r).size() >= config.maxClients) {
        // "No streaming connection availaible on this port."
        uint8_t code[4];
        PelEndian::storeBE<uint32_t>(code, 1);
        const std::vector<uint8_t> frame =
            NevStreamFrame::build(NevStreamFrame::CODE_NOTIFY, std::vector<uint8_t>(code, code + 4));
        socket->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
        // Closes only after the queued notification has been written.
        socket->disconnectFromHost();
        return;
    }
    if (config.recorderClock) {
        // Whole seconds, so the stream starts on a second boundary, where an event header is due.
        // A configured start time is kept and stands for second 0 of the clock.
        config.firstSecond = uint64_t(m_clock.elapsed() / 1000);
        if (config.startTime < 0)
            config.startTime = m_clockEpoch;
    }
    auto& list = m_sessions[r];
    // Deleted sessions leave null pointers behind; they are cleared here, whenever a new one is
    // added.
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const QPointer<SimStreamSession>& s) { return !s; }), list.end());
    list.append(new SimStreamSession(config, socket));
}

// Skips sessions already deleted, and gives an empty list for a recorder that has had none. The
// raw pointers are for immediate use, since a session goes with its socket.
QList<SimStreamSession*> SimStreamService::sessions(SimRecorder* r) const
{
    QList<SimStreamSession*> out;
    for (const QPointer<SimStreamSession>& s : m_sessions.value(r))
        if (s)
            out << s.data();
    return out;
}

bool SimStreamService::handleCommand(const QStringList& words, QString* reply, bool* failed)
{
    // False only when the line is for another service; a malformed stream command is handled here
    // and answered with its usage.
    if (words.value(0) != QLatin1String("stream"))
        return false;
    const QString action = words.value(1);
    bool ok = false;
    const int serial = words.value(2).toInt(&ok);
    SimRecorder* r = ok ? fleet().recorderBySerial(quint16(serial)) : nullptr;
    if (!r ||
        (action != QLatin1String("drop") && action != QLatin1String("notify") && action != QLatin1String("count"))) {
        *failed = true;
        *reply = QStringLiteral("usage: stream drop|notify|count SERIAL [CODE]");
        return true;
    }
    const QList<SimStreamSession*> active = sessions(r);
    if (action == QLatin1String("count")) {
        *reply = QString::number(active.size());
    } else if (action == QLatin1String("drop")) {
        // Runs over a separate list, so closing sockets cannot disturb the loop. The reply is the
        // number of sessions addressed.
        for (SimStreamSession* s : active)
            s->drop();
        *reply = QString::number(active.size());
    } else {
        // A missing code fails the conversion just as a non-numeric one does, so both get the
        // usage text.
        const int code = words.value(3).toInt(&ok);
        if (!ok || code < 0) {
            *failed = true;
            *reply = QStringLiteral("usage: stream notify SERIAL CODE");
            return true;
        }
        for (SimStreamSession* s : active)
            s->notifyNow(code);
        *reply = QString::number(active.size());
    }
    return true;
}
