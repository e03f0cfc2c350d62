#include "headlesslister.h"

#include "vantorstatustext.h"

#include <QStringList>
#include <QTimer>

HeadlessLister::HeadlessLister()
    : m_portChecks(m_portChecker)
    , m_controller(std::make_unique<NevVantorController>())
{
    m_portChecker.setConnectionTimeout(4000);
    connect(m_controller.get(), &NevVantorController::deviceFound, this, &HeadlessLister::onDeviceFound);
    connect(&m_portChecker, &NevConnectionChecker::portStatus, this, &HeadlessLister::onPortStatus);
}

void HeadlessLister::start(int waitMs, bool waitForStatus)
{
    m_waitForStatus = waitForStatus;
    m_controller->netEnquire(NevDevice());
    QTimer::singleShot(waitMs, this, [this] {
        // The list is what answered in time; a device still sending is
        // not listened to any more.
        m_controller.reset();
        m_waitElapsed = true;
        maybeFinish();
    });
}

void HeadlessLister::onDeviceFound(std::shared_ptr<NevDevice> dev)
{
    const QString clash = m_duplicates.note(*dev);
    if (!clash.isEmpty())
        emit duplicate(clash);
    // The row stays with the address its MAC answered from first.
    if (m_duplicates.isMovedMac(*dev))
        return;
    if (m_tableModel.containsDevice(*dev))
        m_tableModel.updateDeviceConfig(*dev, dev->netHostInfo());
    else
        m_tableModel.addDevice(dev);
    if (!m_waitForStatus)
        return;
    NevNetworkStatus standing = NetStatusUnknown;
    if (m_portChecks.request(*dev, PORT_FTP, false, &standing) == NevPortCheckQueue::Standing)
        m_tableModel.updateDeviceStat(*dev, standing);
}

void HeadlessLister::onPortStatus(const NevDevice& device, NevPort port, NevNetworkStatus status)
{
    Q_UNUSED(port);
    m_tableModel.updateDeviceStat(device, status);
}

void HeadlessLister::maybeFinish()
{
    if (m_done || !m_waitElapsed)
        return;
    // The checks under way are not waited for: a fleet whose port never
    // answers would hold the list for a time-out per batch of checks.
    m_done = true;
    emit finished();
}

QString HeadlessLister::csv() const
{
    return m_tableModel.toCsv();
}

QString HeadlessLister::csvWithStatus() const
{
    QStringList lines = csv().split(QLatin1Char('\n'));
    // The text ends with a newline: the last piece is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const VantorStatusText words;
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i == 0) {
            out += QStringLiteral(",Status");
        } else {
            const NevDevice& device = *m_tableModel.deviceList()[i - 1];
            out += QLatin1Char(',')
                + (device.netStat() == NetStatusUnknown ? QString::fromLatin1(VantorStatusText::UnfinishedWord)
                                                        : words.word(device));
        }
        out += QLatin1Char('\n');
    }
    return out;
}
