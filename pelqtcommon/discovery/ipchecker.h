// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"
#include "pelpinghelper.h"

#include <QFutureWatcher>
#include <QObject>

// Asks, on the global thread pool, whether some host already answers on
// the address about to be given to a device.
class PELQTCOMMON_EXPORT IpChecker : public QObject
{
    Q_OBJECT
public:
    IpChecker(const NevDevice& device, const PelNetHostInfo& netHostInfo);

    // Returns at once; ipCheckResult follows on this object's thread.
    void checkIpExistence();

signals:
    void ipCheckResult(PelPingResult rslt, const NevDevice& device, const PelNetHostInfo& netHostInfo);

private:
    void report();

    NevDevice m_device;
    PelNetHostInfo m_netHostInfo;
    QFutureWatcher<PelPingResult> m_watcher;
};
