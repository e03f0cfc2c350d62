// SPDX-License-Identifier: MIT
#pragma once

#include "simservice.h"

#include <QHash>

class SimTcpListener;

// Port 21, the port the finder probes to colour a device's status: per
// recorder "port21" is open (default), closed, silent or late, with
// "port21DelayMs" for late. Accepted connections are offered to every
// service's takeConnection (a file service answers there); untaken ones
// are held open and their input discarded.
class SimPort21Service : public SimService
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 21;
    static constexpr int DefaultDelayMs = 5000;

    explicit SimPort21Service(SimFleet& fleet);

    bool start(QString* error) override;

private:
    void accepted(SimTcpListener* listener, QTcpSocket* socket);

    QHash<SimRecorder*, SimTcpListener*> m_listeners;
};
