// SPDX-License-Identifier: MIT
#pragma once

#include "pyeventloop.h"

#include "nevcommandcontroller.h"

#include <pybind11/pybind11.h>

#include <QObject>
#include <QString>

#include <memory>

class PyStream;

// One recorder for a script: its command channel, opened on the first
// command and kept, and its stream. Every call waits at most the time-out
// for its answer, the connection included.
class PyRecorder : public QObject
{
public:
    PyRecorder(const std::string& address, double timeoutSeconds);

    QString address() const { return m_address; }
    double timeout() const { return m_timeoutMs / 1000.0; }

    pybind11::dict info();
    pybind11::dict settings();
    // Sends the settings and gives what the recorder kept, raising
    // vantor.SettingsRejected when that is not what was sent.
    pybind11::dict set(const pybind11::dict& settings);
    // The time the recorder answers with; raises vantor.Refused when it
    // keeps another.
    qint64 setTime(const pybind11::object& seconds);

    pybind11::tuple record(double seconds);
    std::unique_ptr<PyStream> stream();

    void close();

private:
    // Connects unless connected, sends, and waits for `answer` to be called.
    template <typename Answer>
    Answer ask(NevControlMsgPayload& command, const char* what, Answer* answer);
    void open(int timeoutMs);
    std::shared_ptr<const NevJobSetupCmd> jobSetup(const JobSettingsMap& settings);

    QString m_address;
    int m_timeoutMs;
    // Before the controller: it makes the application the controller needs.
    PyEventLoop m_loop;
    NevCommandController m_controller;
};
