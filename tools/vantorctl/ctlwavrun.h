// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Ctrl-C (or SIGTERM, or SIGHUP) for the long-running commands: the signal only
// sets a flag, and a timer on the event loop turns it into a call, so the
// work is stopped from ordinary code where files can be closed cleanly.
class CtlInterrupt : public QObject
{
public:
    explicit CtlInterrupt(std::function<void()> onInterrupt);
    ~CtlInterrupt() override;

    static bool requested();

private:
    QTimer m_poll;
    std::function<void()> m_onInterrupt;
    bool m_fired = false;
};

// "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD HH:MM:SS", always UTC; invalid
// otherwise.
QDateTime ctlParseUtc(const QString& text);
