// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

class QSocketNotifier;
class SimFleet;
class SimService;

// Line commands on standard input, so a test can steer a running
// simulator. Every command gets one answer line on standard output, "ok"
// or "ok TEXT" or "error: TEXT", possibly after data lines of its own.
// Core commands: off/on SERIAL..., set SERIAL KEY VALUE, list, quit;
// anything else goes to the services in turn.
class SimConsole : public QObject
{
    Q_OBJECT

public:
    SimConsole(SimFleet& fleet, const QList<SimService*>& services, bool quitOnEof, QObject* parent = nullptr);

    // Writes one line to standard output at once (tests wait for lines).
    static void say(const QString& line);

    void execute(const QString& line);

private:
    void readInput();
    bool coreCommand(const QStringList& words, QString* reply, bool* failed);

    SimFleet& m_fleet;
    QList<SimService*> m_services;
    bool m_quitOnEof;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};
