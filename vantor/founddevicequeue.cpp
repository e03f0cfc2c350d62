// SPDX-License-Identifier: MIT
#include "founddevicequeue.h"

#include <QElapsedTimer>

FoundDeviceQueue::FoundDeviceQueue(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { handleSlice(); });
}

void FoundDeviceQueue::add(std::shared_ptr<NevDevice> dev)
{
    if (!dev)
        return;
    const quint64 key = dev->netHostInfo().macAddress().key();
    auto it = m_byMac.find(key);
    if (it != m_byMac.end()) {
        // The newest settings, but the interface of the first reply, as
        // the row would have kept it had the first been handled at once.
        if ((*it)->commsIfaceAddr().toInt() != 0)
            dev->setCommsIfaceAddr((*it)->commsIfaceAddr());
        // Routed only while no broadcast of ours has reached it.
        dev->setRouted(dev->isRouted() && (*it)->isRouted());
        *it = std::move(dev);
        return;
    }
    m_arrived = true;
    m_byMac.insert(key, dev);
    m_order.push_back(key);
    if (!m_timer.isActive())
        m_timer.start();
}

bool FoundDeviceQueue::handleNext()
{
    if (m_order.empty())
        return false;
    // The key leaves both containers before the handler runs, so a handler that adds the same
    // device queues it afresh.
    const quint64 key = m_order.front();
    m_order.pop_front();
    std::shared_ptr<NevDevice> dev = m_byMac.take(key);
    if (dev)
        m_handler(std::move(dev));
    return true;
}

void FoundDeviceQueue::handleSlice()
{
    QElapsedTimer clock;
    clock.start();
    const int budget = m_arrived ? BurstSliceMs : SliceMs;
    m_arrived = false;
    while (clock.elapsed() < budget && handleNext()) { }
    if (m_order.empty())
        m_timer.stop();
}

void FoundDeviceQueue::flush()
{
    while (handleNext()) { }
    m_timer.stop();
}

void FoundDeviceQueue::clear()
{
    m_order.clear();
    m_byMac.clear();
    m_timer.stop();
}
