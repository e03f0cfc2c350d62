#include "headlesslister.h"

#include <QStringList>
#include <QTimer>

namespace {

QString macKey(const NevDevice& device)
{
    return QString::fromStdString(device.netHostInfo().macAddress().toString());
}

} // namespace

HeadlessLister::HeadlessLister()
{
    m_portChecker.setConnectionTimeout(4000);
    connect(&m_controller, &NevVantorController::deviceFound, this, &HeadlessLister::onDeviceFound);
    connect(&m_portChecker, &NevConnectionChecker::portStatus, this, &HeadlessLister::onPortStatus);
}

void HeadlessLister::start(int waitMs, bool waitForStatus)
{
    m_waitForStatus = waitForStatus;
    m_controller.netEnquire(NevDevice());
    QTimer::singleShot(waitMs, this, [this] {
        m_waitElapsed = true;
        maybeFinish();
    });
}

void HeadlessLister::onDeviceFound(std::shared_ptr<NevDevice> dev)
{
    if (m_tableModel.containsDevice(*dev))
        m_tableModel.updateDeviceConfig(*dev, dev->netHostInfo());
    else
        m_tableModel.addDevice(dev);
    m_pending.insert(macKey(*dev));
    m_portChecker.checkPort(*dev, PORT_FTP);
}

void HeadlessLister::onPortStatus(const NevDevice& device, NevPort port, NevNetworkStatus status)
{
    Q_UNUSED(port);
    m_tableModel.updateDeviceStat(device, status);
    m_pending.remove(macKey(device));
    maybeFinish();
}

void HeadlessLister::maybeFinish()
{
    if (m_done || !m_waitElapsed)
        return;
    // Every check answers within its time-out, so this wait is bounded.
    if (m_waitForStatus && !m_pending.isEmpty())
        return;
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
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i == 0)
            out += QStringLiteral(",Status");
        else
            out += QLatin1Char(',') + statusText(m_tableModel.deviceList()[i - 1]->netStat());
        out += QLatin1Char('\n');
    }
    return out;
}

QString HeadlessLister::statusText(NevNetworkStatus status)
{
    switch (status) {
    case NetStatusOk:
        return QStringLiteral("ok");
    case NetStatusUnreachable:
        return QStringLiteral("unreachable");
    case NetStatusNoAddress:
        return QStringLiteral("no address");
    case NetStatusUnknown:
        break;
    }
    return QStringLiteral("unknown");
}
