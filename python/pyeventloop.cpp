// SPDX-License-Identifier: MIT
#include "pyeventloop.h"

#include <pybind11/pybind11.h>

#include <QCoreApplication>

namespace py = pybind11;

namespace {
// How often a waiting call looks for Ctrl-C: short enough to feel at once.
const int SignalPollMs = 50;
} // namespace

PyEventLoop::PyEventLoop()
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const qint64 left = m_timeoutMs - m_sinceTouch.elapsed();
        if (left > 0) {
            m_deadline.start(int(left));
            return;
        }
        m_timedOut = true;
        m_loop.quit();
    });
    connect(&m_signals, &QTimer::timeout, this, [this] {
        py::gil_scoped_acquire gil;
        // Python's own handler has run by then and left its exception set.
        if (PyErr_CheckSignals() != 0) {
            m_interrupted = true;
            m_loop.quit();
        }
    });
}

void PyEventLoop::ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "vantor";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Python may tear its modules down in any order, and the
    // libraries' objects a script still holds need the application to the end.
    new QCoreApplication(argc, argv);
}

bool PyEventLoop::exec(int timeoutMs)
{
    if (!m_quit) {
        m_timedOut = false;
        m_timeoutMs = timeoutMs;
        m_sinceTouch.start();
        if (timeoutMs >= 0)
            m_deadline.start(timeoutMs);
        m_signals.start(SignalPollMs);
        {
            py::gil_scoped_release released;
            m_loop.exec();
        }
        m_signals.stop();
        m_deadline.stop();
    }
    m_quit = false;
    if (m_interrupted) {
        m_interrupted = false;
        throw py::error_already_set();
    }
    return !m_timedOut;
}

void PyEventLoop::quit()
{
    m_quit = true;
    m_loop.quit();
}
