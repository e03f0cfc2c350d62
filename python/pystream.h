// SPDX-License-Identifier: MIT
#pragma once

#include "pyexception.h"
#include "pyeventloop.h"
#include "pysamplebuffer.h"

#include "nevstreamcontroller.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

// One recorder's live stream for a script: blocks of samples, each with the
// event header it came under (record() takes them all as one). A stream
// waits at most the time-out for its connection and for each next piece
// of data; a silent recorder raises vantor.Timeout.
class PyStream : public QObject
{
public:
    PyStream(const QString& address, int timeoutMs);
    ~PyStream() override;

    // The next block as (header, samples): the samples that followed one
    // event header, up to the next one or a second's worth, whichever comes
    // first. None once the stream has ended: closed, or ended by the
    // recorder without an error.
    pybind11::object next();
    // `seconds` of samples from the start of the stream as (rate, samples).
    pybind11::tuple record(double seconds);
    // Tells the recorder to stop and closes the connection. Safe to call
    // twice; blocks not yet taken are dropped.
    void close();

private:
    struct Block
    {
        pybind11::dict header;
        PySampleBuffer samples;
        qint64 firstSample = -1;
        // No more samples come under this header.
        bool complete = false;
    };

    void start();
    void onHeader(const NevStreamEventHeaderPayload& header);
    void onData(const NevStreamDataPayload& data);
    void fail(PyErrorKind kind, const QString& text);
    void end();
    // Runs the loop until something arrives; raises what went wrong.
    void waitForMore(const char* what);
    [[noreturn]] void raiseFailure();

    QString m_address;
    int m_timeoutMs;
    // Before the controller: it makes the application the controller needs.
    PyEventLoop m_loop;
    NevStreamController m_controller;
    std::deque<Block> m_blocks;
    // record(): every sample into the one block, whatever the headers,
    // until it holds this many seconds.
    bool m_gather = false;
    double m_gatherSeconds = 0;
    int m_rate = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
    PyErrorKind m_failKind = PyErrorKind::Error;
    QString m_failText;
};
