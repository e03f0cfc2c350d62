// SPDX-License-Identifier: MIT
#include "nevportcheckqueue.h"

#include "nevconnectionchecker.h"

namespace {

// Checks started per pass of the event loop: a fleet's worth of sockets
// opened in one go would hold the loop for a noticeable time.
constexpr int StartsPerPass = 16;

} // namespace

NevPortCheckQueue::NevPortCheckQueue(NevConnectionChecker& checker, QObject* parent)
    : QObject(parent)
    , m_checker(checker)
{
    m_clock.start();
    m_pump.setInterval(0);
    connect(&m_pump, &QTimer::timeout, this, &NevPortCheckQueue::startWaiting);
    connect(&m_checker, &NevConnectionChecker::portStatus, this, &NevPortCheckQueue::onStatus);
    connect(&m_checker, &NevConnectionChecker::checkEnded, this, &NevPortCheckQueue::onEnded);
}

quint64 NevPortCheckQueue::keyOf(const NevDevice& device)
{
    return device.netHostInfo().macAddress().key();
}

NevPortCheckQueue::Outcome NevPortCheckQueue::request(
    const NevDevice& device, NevPort port, bool force, NevNetworkStatus* status)
{
    const quint64 key = keyOf(device);
    Entry& entry = m_entries[key];
    // An answer about another address says nothing about this one.
    if (entry.checked && entry.checkedIp != device.netHostInfo().ipAddress().toInt())
        force = true;
    force = force || entry.forceNext;
    entry.device = device;
    entry.port = port;

    if (entry.waiting)
        return Queued;
    if (entry.answering) {
        if (force)
            entry.again = true;
        entry.forceNext = false;
        return Answering;
    }
    const bool fresh = entry.answeredAt >= 0 && m_clock.elapsed() - entry.answeredAt < m_holdOffMs;
    if (!force && entry.answeredAt >= 0 && (fresh || entry.live > 0)) {
        if (status)
            *status = entry.status;
        return Standing;
    }
    enqueue(key, entry);
    return Queued;
}

void NevPortCheckQueue::enqueue(quint64 key, Entry& entry)
{
    entry.waiting = true;
    entry.forceNext = false;
    entry.again = false;
    // Both callers come with waiting unset, so a key is in the deque at most once.
    m_waiting.push_back(key);
    if (!m_pump.isActive())
        m_pump.start();
}

void NevPortCheckQueue::startWaiting()
{
    int started = 0;
    while (!m_waiting.empty() && m_inFlight < m_maxInFlight && started < StartsPerPass) {
        const quint64 key = m_waiting.front();
        m_waiting.pop_front();
        auto it = m_entries.find(key);
        if (it == m_entries.end() || !it->waiting)
            continue;
        // The bookkeeping precedes checkPort, because an answer given inside that call must find
        // the slot and the live check already counted.
        it->waiting = false;
        it->answering = true;
        it->checked = true;
        it->checkedIp = it->device.netHostInfo().ipAddress().toInt();
        ++it->live;
        ++m_inFlight;
        ++started;
        // A copy: a device without address answers inside this call, and
        // the answer may touch the table.
        const NevDevice device = it->device;
        const NevPort port = it->port;
        m_checker.checkPort(device, port);
    }
    // Otherwise the pump keeps firing: 40 waiting checks with all 64 slots free start as 16, 16
    // and 8 over three passes.
    if (m_waiting.empty() || m_inFlight >= m_maxInFlight)
        m_pump.stop();
    if (isIdle())
        emit idle();
}

void NevPortCheckQueue::onStatus(const NevDevice& device, NevPort port, NevNetworkStatus status)
{
    Q_UNUSED(port);
    auto it = m_entries.find(keyOf(device));
    if (it == m_entries.end())
        return;
    // Stored for late reports too: a connection made after the timer reported unreachable replaces
    // that answer and restarts the hold-off.
    it->status = status;
    it->answeredAt = m_clock.elapsed();
    // A device without address answers at once and never opens a socket.
    if (status == NetStatusNoAddress && it->live > 0)
        --it->live;
    // A second report of the same check stops here, so its slot is not freed twice.
    if (!it->answering)
        return;
    it->answering = false;
    --m_inFlight;
    if (it->again)
        enqueue(it.key(), *it);
    else if (!m_waiting.empty() && !m_pump.isActive())
        m_pump.start();
    if (isIdle())
        emit idle();
}

void NevPortCheckQueue::onEnded(const NevDevice& device, NevPort port)
{
    Q_UNUSED(port);
    auto it = m_entries.find(keyOf(device));
    if (it == m_entries.end() || it->live == 0)
        return;
    // May still be above zero, since a forced check can start while an earlier attempt's socket
    // lives on.
    --it->live;
    // Ended without a word (cannot happen with the checker as it is, but a
    // slot must never stay taken).
    if (it->live == 0 && it->answering) {
        it->answering = false;
        --m_inFlight;
        if (!m_waiting.empty() && !m_pump.isActive())
            m_pump.start();
        if (isIdle())
            emit idle();
    }
}

void NevPortCheckQueue::expire()
{
    for (Entry& entry : m_entries) {
        // -1 means no answer is known, so neither the hold-off nor a live attempt can make the old
        // one stand.
        entry.answeredAt = entry.answering ? entry.answeredAt : -1;
        entry.forceNext = !entry.answering;
    }
}

void NevPortCheckQueue::clear()
{
    m_waiting.clear();
    m_pump.stop();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Entries with a check under way stay, since onStatus and onEnded look them up to release
        // what they hold; erasing one would leave m_inFlight too high for good.
        if (it->answering || it->live > 0) {
            it->waiting = false;
            it->again = false;
            it->answeredAt = -1;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
    if (isIdle())
        emit idle();
}
