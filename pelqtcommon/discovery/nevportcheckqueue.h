// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "nevnetworkstatus.h"
#include "nevport.h"
#include "pelmetatypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>

class NevConnectionChecker;

// Port checks for a whole device list, through one checker: a bounded
// number under way at once, the rest waiting in request order, and at most
// one check per device at a time. A fleet answering all at once, or one
// device answering thousands of times a second, then costs a bounded number
// of sockets, and the answers still come in request order.
class PELQTCOMMON_EXPORT NevPortCheckQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultMaxInFlight = 64;
    static constexpr int DefaultHoldOffMs = 2000;

    enum Outcome
    {
        // A check of the device will start (or is waiting to).
        Queued,
        // Its check has started and not answered yet; that answer counts.
        Answering,
        // Its last answer still stands (checked within the hold-off, or its
        // late connection attempt is still under way): see `status`.
        Standing
    };

    // The queue connects to the checker's signals; the checker must outlive
    // the queue.
    explicit NevPortCheckQueue(NevConnectionChecker& checker, QObject* parent = nullptr);

    // Asks for a check of the device's port. A device that moved to another
    // address is always checked again; otherwise, unless forced, a device
    // whose check is under way or answered less than the hold-off ago is
    // not. With Standing, *status (when given) holds the standing answer.
    Outcome request(const NevDevice& device, NevPort port, bool force = false, NevNetworkStatus* status = nullptr);

    // The next request of every device known so far checks it again (the
    // user asked for fresh answers), except where a check is answering now.
    void expire();
    // Drops the waiting checks and what is known of every device; checks
    // under way finish on their own.
    void clear();

    int inFlight() const { return m_inFlight; }
    int waiting() const { return int(m_waiting.size()); }
    bool isIdle() const { return m_inFlight == 0 && m_waiting.empty(); }

    int maxInFlight() const { return m_maxInFlight; }
    void setMaxInFlight(int n) { m_maxInFlight = n < 1 ? 1 : n; }
    int holdOffMs() const { return m_holdOffMs; }
    void setHoldOffMs(int ms) { m_holdOffMs = ms; }

signals:
    // Nothing is waiting or answering any more.
    void idle();

private:
    struct Entry
    {
        NevDevice device;
        NevPort port = PORT_FTP;
        bool waiting = false;
        bool answering = false;
        // Asked again, forced, while answering: check once more afterwards.
        bool again = false;
        bool forceNext = false;
        // Checks whose socket or timer still exists.
        int live = 0;
        qint64 answeredAt = -1;
        NevNetworkStatus status = NetStatusUnknown;
        uint32_t checkedIp = 0;
        bool checked = false;
    };

    static quint64 keyOf(const NevDevice& device);
    void enqueue(quint64 key, Entry& entry);
    void startWaiting();
    void onStatus(const NevDevice& device, NevPort port, NevNetworkStatus status);
    void onEnded(const NevDevice& device, NevPort port);

    NevConnectionChecker& m_checker;
    QHash<quint64, Entry> m_entries;
    std::deque<quint64> m_waiting;
    int m_inFlight = 0;
    int m_maxInFlight = DefaultMaxInFlight;
    int m_holdOffMs = DefaultHoldOffMs;
    // Checks start from the event loop, a slice at a time, so that the
    // caller's burst of requests ends before the first socket opens.
    QTimer m_pump;
    QElapsedTimer m_clock;
};
