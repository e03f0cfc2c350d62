// SPDX-License-Identifier: MIT
#pragma once

// Python's headers before Qt's, whose "slots" would otherwise rename a
// field of theirs.
#include <pybind11/pybind11.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// The libraries' Qt event loop, run inside one Python call: a script needs
// no Qt of its own. The interpreter lock is let go while the loop runs, and
// Ctrl-C still reaches the script: the loop ends and KeyboardInterrupt is
// raised once the call is back in Python.
class PyEventLoop : public QObject
{
public:
    PyEventLoop();

    // The application object the libraries' sockets and timers need: the
    // script's own where it has one (a notebook's GUI loop), else one made
    // on first use and kept for the life of the interpreter.
    static void ensureApplication();

    // Runs until quit() or until timeoutMs pass without a touch() (none
    // when negative); false when the time ran out first. A quit() before
    // exec() makes it return at once.
    bool exec(int timeoutMs);
    void quit();
    // Something arrived: the time-out counts from now. Cheaper than leaving
    // the loop for each piece of a fast stream.
    void touch() { m_sinceTouch.restart(); }

private:
    // First, so that the application is there before the loop and timers
    // below are made.
    bool m_application = (ensureApplication(), true);
    QEventLoop m_loop;
    QTimer m_deadline;
    QElapsedTimer m_sinceTouch;
    int m_timeoutMs = -1;
    QTimer m_signals;
    bool m_quit = false;
    bool m_timedOut = false;
    bool m_interrupted = false;
};
