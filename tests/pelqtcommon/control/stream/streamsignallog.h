// SPDX-License-Identifier: MIT
#pragma once

#include "nevstreamcontroller.h"

#include <QStringList>

// Every signal of a stream controller as one line, in the order emitted.
class StreamSignalLog
{
public:
    // Signals of different kinds share this one list, so a test can compare their order as well as
    // their number.
    QStringList lines;
    // Holding the shared pointers keeps the payloads alive after the signal has returned, so tests
    // can look into them later. Entry n belongs to the nth "eventHeader" line, and data matches
    // the "streamData" lines likewise.
    std::vector<std::shared_ptr<NevStreamEventHeaderPayload>> headers;
    std::vector<std::shared_ptr<NevStreamDataPayload>> data;

    // The lambdas hold this object's address, so it must stay in place while the controller can
    // emit. Connected first, they also run before slots a test adds later to the same signal.
    explicit StreamSignalLog(NevStreamController* c)
    {
        QObject::connect(c, &NevStreamController::eventHeader, [this](std::shared_ptr<NevStreamEventHeaderPayload> h) {
            lines << "eventHeader";
            headers.push_back(h);
        });
        QObject::connect(c, &NevStreamController::streamData, [this](std::shared_ptr<NevStreamDataPayload> d) {
            lines << "streamData";
            data.push_back(d);
        });
        QObject::connect(c, &NevStreamController::streamNotify, [this](std::shared_ptr<NevStreamNotifyPayload> n) {
            // Only the error code is kept, as part of the line, for example "streamNotify 3".
            lines << QString("streamNotify %1").arg(n->errorCode());
        });
        QObject::connect(c, &NevStreamController::streamStopped, [this] { lines << "streamStopped"; });
        QObject::connect(c, &NevStreamController::streamStarted, [this] { lines << "streamStarted"; });
        QObject::connect(c, &NevStreamController::disconnected, [this] { lines << "disconnected"; });
        QObject::connect(c, &NevStreamController::error, [this](const QString& e) { lines << "error " + e; });
        QObject::connect(c, &NevStreamController::streamStatus, [this](const QString& s) { lines << "status " + s; });
    }

    // The lines without the data signals, which come in the thousands.
    QStringList events() const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l != "streamData")
                out << l;
        return out;
    }
};
