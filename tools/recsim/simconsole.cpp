// SPDX-License-Identifier: MIT
#include "simconsole.h"

#include "simfleet.h"
#include "simservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

SimConsole::SimConsole(SimFleet& fleet, const QList<SimService*>& services, bool quitOnEof, QObject* parent)
    : QObject(parent)
    , m_fleet(fleet)
    , m_services(services)
    , m_quitOnEof(quitOnEof)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimConsole::readInput);
}

void SimConsole::say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Standard output is block buffered when it is a pipe, so without the flush a waiting reader
    // would see nothing yet.
    fflush(stdout);
}

void SimConsole::readInput()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
    // An interrupted or empty read is no end of input; the notifier fires again when there is
    // data.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // At end of file the descriptor stays readable, so an enabled notifier would fire without
        // pause. A last line without a newline is left in m_pending and not executed.
        m_notifier->setEnabled(false);
        if (m_quitOnEof)
            QCoreApplication::quit();
        return;
    }
    m_pending.append(chunk, static_cast<int>(n));
    int end;
    // One read may bring several lines or part of one. After "list\nof" the first is executed and
    // "of" waits for its remainder.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            execute(line);
    }
}

void SimConsole::execute(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString reply;
    bool failed = false;
    bool handled = coreCommand(words, &reply, &failed);
    // A service returns true to claim a command, even one that failed; false passes it to the next
    // service.
    for (int i = 0; !handled && i < m_services.size(); ++i)
        handled = m_services.at(i)->handleCommand(words, &reply, &failed);
    if (!handled) {
        failed = true;
        reply = QStringLiteral("unknown command \"%1\"").arg(words.value(0));
    }
    if (failed)
        say(QStringLiteral("error: ") + reply);
    else
        say(reply.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok ") + reply);
}

bool SimConsole::coreCommand(const QStringList& words, QString* reply, bool* failed)
{
    const QString word = words.value(0);
    if (word == QLatin1String("quit")) {
        QCoreApplication::quit();
        return true;
    }
    if (word == QLatin1String("list")) {
        for (const QJsonValue r : m_fleet.toJson())
            say(QString::fromUtf8(QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact)));
        *reply = QString::number(m_fleet.recorders().size());
        return true;
    }
    if (word == QLatin1String("on") || word == QLatin1String("off")) {
        if (words.size() < 2) {
            *failed = true;
            *reply = word + QStringLiteral(" needs serial numbers");
            return true;
        }
        for (int i = 1; i < words.size(); ++i) {
            SimRecorder* r = m_fleet.recorderBySerial(static_cast<quint16>(words.at(i).toUInt()));
            if (!r) {
                *failed = true;
                *reply = QStringLiteral("no recorder %1").arg(words.at(i));
                return true;
            }
            if (!m_fleet.setOnline(r, word == QLatin1String("on"), reply)) {
                *failed = true;
                return true;
            }
        }
        return true;
    }
    if (word == QLatin1String("set")) {
        SimRecorder* r =
            words.size() >= 4 ? m_fleet.recorderBySerial(static_cast<quint16>(words.at(1).toUInt())) : nullptr;
        if (!r) {
            *failed = true;
            *reply = words.size() < 4 ? QStringLiteral("usage: set SERIAL KEY VALUE")
                                      : QStringLiteral("no recorder %1").arg(words.at(1));
            return true;
        }
        const QString& key = words.at(2);
        const QString text = words.mid(3).join(QLatin1Char(' '));
        const QJsonDocument parsed = QJsonDocument::fromJson("[" + text.toUtf8() + "]");
        const QJsonValue value =
            parsed.isArray() && parsed.array().size() == 1 ? parsed.array().at(0) : QJsonValue(text);
        static const QStringList identity = {QStringLiteral("serial"), QStringLiteral("type"), QStringLiteral("mac")};
        static const QStringList network = {QStringLiteral("ip"), QStringLiteral("mask"), QStringLiteral("gateway"),
            QStringLiteral("dns"), QStringLiteral("mode")};
        if (identity.contains(key)) {
            *failed = true;
            *reply = QStringLiteral("%1 cannot change while running").arg(key);
        } else if (network.contains(key)) {
            QJsonObject object = r->config();
            object.insert(key, value);
            PelNetHostInfo info;
            *failed =
                !SimFleet::netInfoFromJson(object, r->mac(), &info, reply) || !m_fleet.applySettings(r, info, reply);
        } else {
            r->setValue(key, value);
        }
        return true;
    }
    return false;
}
