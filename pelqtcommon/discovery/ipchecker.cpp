// SPDX-License-Identifier: MIT
#include "ipchecker.h"

#include "pelqtdiagnostics.h"

#include <QDebug>
#include <QtConcurrent>

// Pings the host info's address on a pool thread, then emits the result with the device and host
// info given at construction.
IpChecker::IpChecker(const NevDevice& device, const PelNetHostInfo& netHostInfo)
    : QObject(nullptr)
    , m_device(device)
    , m_netHostInfo(netHostInfo)
{ }

void IpChecker::checkIpExistence()
{
    // Connected before the future is set, so that even a ping that finishes at once reaches
    // report.
    connect(&m_watcher, &QFutureWatcher<PelPingResult>::finished, this, &IpChecker::report);
    // The worker gets its own copy of the address.
    const PelIpAddr address = m_netHostInfo.ipAddress();
    m_watcher.setFuture(QtConcurrent::run([address] { return PelPingHelper::pingHost(address, 50); }));
}

void IpChecker::report()
{
    const PelPingResult result = m_watcher.result();
    pelCDebug(discovery) << "Ping result: " << int(result);
    emit ipCheckResult(result, m_device, m_netHostInfo);
}
