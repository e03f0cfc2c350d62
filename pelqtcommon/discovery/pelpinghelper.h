// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelipaddr.h"

#include <QMetaType>
#include <QObject>

// Outcome of one echo probe.
enum PelPingResult : int
{
    PingReplied = 1,
    PingNoReply = 3,
};
Q_DECLARE_METATYPE(PelPingResult)

// Asks the system's ping command whether a host answers on an address.
class PELQTCOMMON_EXPORT PelPingHelper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Blocks the calling thread for one echo request; waits at least one
    // whole second for the reply. Safe on any thread.
    static PelPingResult pingHost(const PelIpAddr& address, unsigned timeoutMs);
};
