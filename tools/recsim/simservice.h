// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;
class SimFleet;
class SimRecorder;

// One device service of the simulated recorders (discovery, port 21, the
// command channel...). Each service is a class in its own file that
// registers itself with RECSIM_SERVICE; the core creates every registered
// service once, in name order, after the fleet's addresses are up.
class SimService : public QObject
{
    Q_OBJECT

public:
    explicit SimService(SimFleet& fleet)
        : m_fleet(fleet)
    { }

    // Opens the service's sockets for every recorder. Returning false with
    // *error set stops the simulator before it reports ready.
    virtual bool start(QString* error) = 0;

    // A console line ("word args...") that no core command knew. Return
    // true when handled; *reply becomes the text after "ok " (or the error
    // after "error: " when *failed is set).
    virtual bool handleCommand(const QStringList& words, QString* reply, bool* failed)
    {
        Q_UNUSED(words)
        Q_UNUSED(reply)
        Q_UNUSED(failed)
        return false;
    }

    // A TCP connection accepted on a recorder's port that another service
    // listens on for it (port 21: the reachability service). Return true to
    // take the socket over; it is then yours to delete.
    virtual bool takeConnection(SimRecorder* recorder, quint16 port, QTcpSocket* socket)
    {
        Q_UNUSED(recorder)
        Q_UNUSED(port)
        Q_UNUSED(socket)
        return false;
    }

protected:
    SimFleet& fleet() const { return m_fleet; }

private:
    SimFleet& m_fleet;
};

class SimServiceRegistry
{
public:
    using Factory = std::function<SimService*(SimFleet&)>;

    // Called from a static initialiser through RECSIM_SERVICE.
    static bool add(const char* name, Factory factory);
    // Registered services, sorted by name.
    static const std::vector<std::pair<QString, Factory>>& entries();
    static QStringList names();
};

// In the service's .cpp: RECSIM_SERVICE(SimFooService, "foo")
// The class needs a constructor taking SimFleet&.
#define RECSIM_SERVICE(Class, name)                                                                                    \
    static const bool recsimRegistered_##Class =                                                                       \
        SimServiceRegistry::add(name, [](SimFleet& fleet) -> SimService* { return new Class(fleet); })
