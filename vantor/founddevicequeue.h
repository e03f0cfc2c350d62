// SPDX-License-Identifier: MIT
#pragma once

#include "nevdevice.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Discovery replies waiting to be handled, one per device: a device that
// answers again before its last reply was handled replaces it in place.
// They are handed on from the event loop in slices of a few milliseconds,
// so a fleet answering at once or a device flooding the network never
// holds the window for long, and memory stays one record per device.
class FoundDeviceQueue : public QObject
{
public:
    using Handler = std::function<void(std::shared_ptr<NevDevice>)>;

    // Milliseconds of handling per pass of the event loop; shorter while
    // replies keep arriving, so that the socket is read often enough for
    // its buffer not to overflow during a fleet's burst.
    static constexpr int SliceMs = 8;
    static constexpr int BurstSliceMs = 2;

    explicit FoundDeviceQueue(Handler handler, QObject* parent = nullptr);

    void add(std::shared_ptr<NevDevice> dev);
    // Hands on everything waiting now.
    void flush();
    void clear();
    int size() const { return m_byMac.size(); }

private:
    void handleSlice();
    bool handleNext();

    Handler m_handler;
    // Arrival order of the MAC keys; the record of each is in m_byMac.
    std::deque<quint64> m_order;
    QHash<quint64, std::shared_ptr<NevDevice>> m_byMac;
    QTimer m_timer;
    bool m_arrived = false;
};
