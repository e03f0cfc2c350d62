// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>

// Puts the recorders' addresses on the simulator's interface (as /32, so
// no address depends on another) and takes them off again. Several
// recorders may share an address; it stays while one of them holds it.
// Addresses that were there before us are used but never removed. Without
// an interface nothing is managed (recorders on 127.x need nothing).
class SimAddressManager
{
public:
    SimAddressManager() = default;
    ~SimAddressManager();

    SimAddressManager(const SimAddressManager&) = delete;
    SimAddressManager& operator=(const SimAddressManager&) = delete;

    // Starts managing addresses on iface.
    bool open(const QString& iface, QString* error);
    bool isManaging() const { return m_fd >= 0; }
    QString interfaceName() const { return m_iface; }

    bool acquire(uint32_t ip, QString* error);
    void release(uint32_t ip);
    // Removes every address this manager added.
    void releaseAll();

    // True when ip is on one of this namespace's interfaces (or loopback).
    static bool isLocal(uint32_t ip);

private:
    int request(int type, uint32_t ip);

    QString m_iface;
    int m_ifindex = 0;
    int m_fd = -1;
    uint32_t m_seq = 0;
    QHash<uint32_t, int> m_users;
    QSet<uint32_t> m_added;
};
