// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "nevnetworkstatus.h"
#include "nevport.h"
#include "pelmetatypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

// Tells whether one TCP port of a device accepts a connection. Each check
// has its own socket and timer and may report more than once: the last
// report is the one that counts (a slow device can turn reachable late).
class PELQTCOMMON_EXPORT NevConnectionChecker : public QObject
{
    Q_OBJECT
public:
    explicit NevConnectionChecker(QObject* parent = nullptr);
    ~NevConnectionChecker() override;

    void checkPort(const NevDevice& device, NevPort port);

    int connectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(const int& ms) { m_connectionTimeout = ms; }

signals:
    void portStatus(const NevDevice& device, NevPort port, NevNetworkStatus status);
    // The check's socket and timer are both gone: it reports nothing more
    // and holds no descriptor. Not emitted for a device without address,
    // nor for checks still under way when the checker goes.
    void checkEnded(const NevDevice& device, NevPort port);

private:
    void track(QObject* object);

    bool m_closing = false;
    int m_connectionTimeout = 4000;
    // Sockets and timers of checks still under way. They remove themselves;
    // whatever is left when the checker goes is released with it.
    QList<QPointer<QObject>> m_pending;
};
