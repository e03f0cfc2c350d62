// SPDX-License-Identifier: MIT
#pragma once

#include "simservice.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>

class SimStreamSession;
class SimTcpListener;

// The data stream on port 51678 of every recorder. Per recorder, "stream"
// is open (default), closed, silent or late (with "streamDelayMs"); the
// other "stream..." keys shape what a stream sends (README.md). Console:
//   stream drop SERIAL          hang up every stream of the recorder
//   stream notify SERIAL CODE   send a notification on each of them
//   stream count SERIAL         number of stream connections it holds
class SimStreamService : public SimService
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 51678;
    static constexpr int DefaultDelayMs = 5000;

    explicit SimStreamService(SimFleet& fleet);

    bool start(QString* error) override;
    bool handleCommand(const QStringList& words, QString* reply, bool* failed) override;

private:
    void accepted(SimRecorder* recorder, QTcpSocket* socket);
    QList<SimStreamSession*> sessions(SimRecorder* recorder) const;

    QHash<SimRecorder*, SimTcpListener*> m_listeners;
    QHash<SimRecorder*, QList<QPointer<SimStreamSession>>> m_sessions;
    // The recorders' sample clocks (streamClock recorder) run from here.
    QElapsedTimer m_clock;
    qint64 m_clockEpoch = 0;
};
