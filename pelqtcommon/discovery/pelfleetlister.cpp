// SPDX-License-Identifier: MIT
#include "pelfleetlister.h"

#include "vantorstatustext.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

// Runs one enquiry from start() to a single finished signal and turns the resulting rows into
// text. Each reply passes the duplicate check, becomes or refreshes a table row and, if wanted,
// asks for a port check whose answer reaches that row later. Two timers end the listening: m_quiet
// once no new device turns up, m_deadline at the latest. Both go through stopListening, which
// destroys the controller, so an object serves one run. maybeFinish is the common exit, called
// from each event that could be the last.
PelFleetLister::PelFleetLister()
    : m_portChecks(m_portChecker)
    , m_controller(std::make_unique<NevVantorController>())
{
    m_portChecker.setConnectionTimeout(4000);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Set before stopListening, whose call of maybeFinish would otherwise still wait for open
        // port checks.
        m_waitElapsed = true;
        stopListening();
        // When quiet has already ended the listening, stopListening returns at once and this call
        // is what ends the wait for the checks.
        maybeFinish();
    });
    connect(&m_quiet, &QTimer::timeout, this, &PelFleetLister::checkQuiet);
    connect(m_controller.get(), &NevVantorController::deviceFound, this, &PelFleetLister::onDeviceFound);
    connect(&m_portChecker, &NevConnectionChecker::portStatus, this, &PelFleetLister::onPortStatus);
    connect(&m_portChecks, &NevPortCheckQueue::idle, this, &PelFleetLister::maybeFinish);
}

void PelFleetLister::start(int waitMs, bool waitForStatus, const QVector<quint32>& targets)
{
    m_waitForStatus = waitForStatus;
    // While this is set maybeFinish does nothing, so a check queue that falls idle between two
    // replies cannot end the run.
    m_listening = true;
    m_clock.start();
    m_controller->netEnquire(NevDevice());
    // The first copy goes out at once, so the last of n copies follows n - 1 intervals later:
    // three copies would end after two intervals. Targets may take longer, and the later of the
    // two times counts.
    m_lastCopyMs = qint64(NevVantorController::EnquiryCopies - 1) * NevVantorController::EnquiryInterval;
    if (!targets.isEmpty())
        m_lastCopyMs = std::max<qint64>(m_lastCopyMs, m_controller->enquireAt(targets));
    m_deadline.start(waitMs);
}

void PelFleetLister::onDeviceFound(std::shared_ptr<NevDevice> dev)
{
    // Noted before the table is touched, so a clash is reported even when the reply then gets no
    // row.
    const QString clash = m_duplicates.note(*dev);
    if (!clash.isEmpty())
        emit duplicate(clash);
    // The row stays with the address its MAC answered from first.
    if (m_duplicates.isMovedMac(*dev))
        return;
    // A repeated reply refreshes the row but leaves m_lastNewMs alone; otherwise answers to later
    // enquiry copies would keep pushing the end back.
    if (m_tableModel.containsDevice(*dev)) {
        m_tableModel.updateDeviceConfig(*dev, dev->netHostInfo());
    } else {
        m_tableModel.addDevice(dev);
        m_lastNewMs = m_clock.elapsed();
        if (m_firstAnswerMs < 0)
            m_firstAnswerMs = m_lastNewMs;
        // Only starts the timer. If it is running, it is left to fire and checkQuiet then works
        // out the new end. This call does not end the listening itself, since m_lastNewMs was
        // taken just now and the quiet time still lies ahead; ending here would destroy the
        // controller while its signal is being handled.
        if (!m_quiet.isActive())
            checkQuiet();
    }
    if (!m_waitForStatus)
        return;
    // A status the queue already has goes straight into the row; otherwise it arrives through
    // onPortStatus.
    NevNetworkStatus standing = NetStatusUnknown;
    if (m_portChecks.request(*dev, PORT_FTP, false, &standing) == NevPortCheckQueue::Standing)
        m_tableModel.updateDeviceStat(*dev, standing);
}

void PelFleetLister::checkQuiet()
{
    // With no device found there is no quiet to measure, and the deadline alone ends the
    // listening.
    if (!m_listening || m_lastNewMs < 0)
        return;
    const qint64 quiet = std::max<qint64>(QuietMs, 2 * m_firstAnswerMs);
    // Counted from the last copy or the last new device, whichever is later. With the last copy at
    // 2000 ms, the newest device at 2600 ms and 1800 ms of quiet, the end is 4400 ms; a check at
    // 4000 ms sleeps another 400 ms.
    const qint64 endMs = std::max(m_lastCopyMs, m_lastNewMs) + quiet;
    const qint64 now = m_clock.elapsed();
    // Replies already taken from the kernel but not yet read are answers
    // too: a large fleet's burst is still being worked through.
    if (now >= endMs && !m_controller->hasPendingReplies()) {
        stopListening();
        return;
    }
    // If the end has passed but replies are pending, endMs - now is zero or less; 1 ms returns to
    // the event loop so they can be read, then checks again.
    m_quiet.start(int(std::max<qint64>(1, endMs - now)));
}

void PelFleetLister::stopListening()
{
    if (!m_listening)
        return;
    // The list is what answered in time; a device still sending is not
    // listened to any more.
    m_listening = false;
    // The deadline stays: it also bounds the wait for the port checks.
    m_quiet.stop();
    m_controller.reset();
    maybeFinish();
}

// Checks are requested for PORT_FTP alone, so the port need not be told apart here.
void PelFleetLister::onPortStatus(const NevDevice& device, NevPort port, NevNetworkStatus status)
{
    Q_UNUSED(port);
    m_tableModel.updateDeviceStat(device, status);
}

void PelFleetLister::maybeFinish()
{
    if (m_done || m_listening)
        return;
    // A list the fleet's quiet ended waits for the checks under way, but
    // never past the wait: a fleet whose port never answers would hold it
    // for a time-out per batch of checks.
    if (m_waitForStatus && !m_portChecks.isIdle() && !m_waitElapsed)
        return;
    // Set before the signal, so that nothing a receiver sets off can emit finished twice.
    m_done = true;
    m_deadline.stop();
    emit finished();
}

QString PelFleetLister::csv() const
{
    return m_tableModel.toCsv();
}

QString PelFleetLister::csvWithStatus() const
{
    // Two devices give four pieces: heading, two rows and an empty one. Row i belongs to
    // deviceList()[i - 1], which holds only while toCsv writes one line per device in list order.
    QStringList lines = csv().split(QLatin1Char('\n'));
    // The text ends with a newline: the last piece is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const VantorStatusText words;
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i == 0)
            out += QStringLiteral(",Status");
        else
            out += QLatin1Char(',') + statusWord(words, *m_tableModel.deviceList()[i - 1]);
        out += QLatin1Char('\n');
    }
    return out;
}

QString PelFleetLister::statusWord(const VantorStatusText& words, const NevDevice& device)
{
    if (device.netStat() == NetStatusUnknown)
        return QString::fromLatin1(VantorStatusText::UnfinishedWord);
    return words.word(device);
}

QString PelFleetLister::jsonLines(bool withStatus) const
{
    const VantorStatusText words;
    QString out;
    for (const auto& dev : m_tableModel.deviceList()) {
        if (!dev)
            continue;
        const PelNetHostInfo& net = dev->netHostInfo();
        QJsonObject o;
        o.insert(QStringLiteral("serial"), int(dev->serial()));
        o.insert(QStringLiteral("device_type"), int(dev->devType()));
        o.insert(QStringLiteral("type_name"), QString::fromStdString(NevUtil::deviceTypeStr(dev->devType())));
        o.insert(QStringLiteral("ip"), QString::fromStdString(net.ipAddress().toString()));
        o.insert(QStringLiteral("mask"), QString::fromStdString(net.subnetMask().toString()));
        o.insert(QStringLiteral("gateway"), QString::fromStdString(net.gateway().toString()));
        o.insert(QStringLiteral("dns"), QString::fromStdString(net.dns().toString()));
        o.insert(QStringLiteral("mode"), VantorTableModel::modeText(net.addressMode()));
        o.insert(QStringLiteral("mac"), QString::fromStdString(net.macAddress().toString()));
        o.insert(QStringLiteral("interface_address"), QString::fromStdString(dev->commsIfaceAddr().toString()));
        if (withStatus)
            o.insert(QStringLiteral("status"), statusWord(words, *dev));
        // Compact output has no line breaks of its own, so each object stays on one line.
        out += QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    }
    return out;
}

// On failure the error names the first bad text and addresses may hold those of earlier texts; use
// them only when this returns true.
bool PelFleetLister::parseTargets(const QStringList& texts, QVector<quint32>* addresses, QString* error)
{
    addresses->clear();
    for (const QString& text : texts) {
        const int slash = text.indexOf(QLatin1Char('/'));
        const QString addressText = slash < 0 ? text : text.left(slash);
        int prefix = 32;
        bool ok = true;
        if (slash >= 0) {
            const QString prefixText = text.mid(slash + 1);
            // Digits only: toInt would take " 24" or "+24".
            ok = !prefixText.isEmpty() && prefixText.size() <= 2 &&
                std::all_of(prefixText.begin(), prefixText.end(), [](QChar c) { return c.isDigit(); });
            prefix = ok ? prefixText.toInt() : -1;
            ok = ok && prefix <= 32;
        }
        const QHostAddress address(addressText);
        const QStringList octets = addressText.split(QLatin1Char('.'));
        // QHostAddress also takes "10.1" and "167772161"; a target is
        // written in four parts.
        if (!ok || octets.size() != 4 || address.protocol() != QAbstractSocket::IPv4Protocol) {
            *error = QStringLiteral("\"%1\" is not an IPv4 address or network (10.90.0.10, 10.90.0.0/24)").arg(text);
            return false;
        }
        if (prefix < MinTargetPrefix) {
            *error = QStringLiteral("\"%1\" is larger than a /%2 network").arg(text).arg(MinTargetPrefix);
            return false;
        }
        // Shifting 32 bits by 32 is undefined, hence the case for 0. For /24 the shift is 8,
        // giving 255.255.255.0.
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        const quint32 network = address.toIPv4Address() & mask;
        const quint32 last = network | ~mask;
        if (slash >= 0 && address.toIPv4Address() != network) {
            *error = QStringLiteral("\"%1\" has host bits set; the network is %2/%3")
                         .arg(text, QHostAddress(network).toString())
                         .arg(prefix);
            return false;
        }
        if (prefix >= 31) {
            for (quint64 a = network; a <= last; ++a)
                addresses->append(quint32(a));
        } else {
            for (quint64 a = quint64(network) + 1; a < last; ++a)
                addresses->append(quint32(a));
        }
    }
    // std::unique drops only equal neighbours, so sorting comes first. An address given alone and
    // again inside a network is then listed once.
    std::sort(addresses->begin(), addresses->end());
    addresses->erase(std::unique(addresses->begin(), addresses->end()), addresses->end());
    return true;
}
