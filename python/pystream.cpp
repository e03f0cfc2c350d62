// SPDX-License-Identifier: MIT
#include "pystream.h"

#include "nevport.h"

#include <cmath>

namespace py = pybind11;

namespace {

// Turns the signals of a NevStreamController into blocks that a script pulls. The constructor
// wires the signals and waits for the connection; onHeader() and onData() then fill m_blocks at
// the back while next() or record() takes from the front. Whoever pulls runs m_loop in
// waitForMore(), and a handler ends that wait with quit() or keeps it going with touch(). Handlers
// note a failure with fail(), and waitForMore() raises it afterwards, so it reaches the script
// from its own call.
py::dict headerDict(const NevStreamEventHeaderPayload& h, int* rate)
{
    py::dict d;
    if (const auto key = h.eventKey()) {
        d["time"] = key->timeStamp();
        d["sequence"] = key->seqNum();
    } else {
        d["time"] = py::none();
        d["sequence"] = py::none();
    }
    d["channels"] = int(h.numChannels());
    const NevStreamSetupContainer setup = h.streamSetupChunk();
    // Without a WAV setup chunk *rate is left as it was, so m_rate keeps the last rate heard and
    // stays 0 until the first one comes.
    if (const auto wav = setup.wavSetup()) {
        *rate = int(wav->sampleRate());
        d["rate"] = wav->sampleRate();
        d["bits"] = int(wav->bitDepth());
        d["byte_order"] = wav->isBigEndian() ? "big" : "little";
        d["gain"] = wav->gain();
    } else {
        d["rate"] = py::none();
        d["bits"] = py::none();
        d["byte_order"] = py::none();
        d["gain"] = py::none();
    }
    py::list serials;
    for (const auto& info : h.deviceInfoChunks())
        serials.append(info->serialNo());
    d["serials"] = serials;
    if (h.isArray())
        d["array_master"] = h.arrayMasterInfo()->serialNo();
    else
        d["array_master"] = py::none();
    return d;
}

} // namespace

PyStream::PyStream(const QString& address, int timeoutMs)
    : m_address(address)
    , m_timeoutMs(timeoutMs)
    , m_controller(PORT_STREAM)
{
    // Our own deadline ends the wait; the controller's comes later so that
    // the sentence is ours.
    m_controller.setConnectTimeoutMs(timeoutMs + 1000);
    m_controller.setIpAddr(address);
    connect(&m_controller, &NevStreamController::streamStarted, this, [this] {
        m_started = true;
        m_loop.quit();
    });
    connect(&m_controller, &NevStreamController::eventHeader, this,
        [this](std::shared_ptr<NevStreamEventHeaderPayload> h) { onHeader(*h); });
    connect(&m_controller, &NevStreamController::streamData, this,
        [this](std::shared_ptr<NevStreamDataPayload> d) { onData(*d); });
    connect(&m_controller, &NevStreamController::streamNotify, this, [this](std::shared_ptr<NevStreamNotifyPayload> n) {
        const QString text = QString::fromStdString(n->errorStr());
        if (n->errorCode() == 0)
            end();
        else
            fail(PyErrorKind::Refused,
                QStringLiteral("%1 stopped the stream: %2 (code %3)").arg(m_address, text).arg(n->errorCode()));
    });
    connect(&m_controller, &NevStreamController::error, this, [this](const QString& text) {
        if (m_ended)
            return;
        if (m_started)
            fail(PyErrorKind::Unreachable, QStringLiteral("%1: %2").arg(m_address, text));
        else
            fail(PyErrorKind::Unreachable,
                QStringLiteral("cannot open the stream of %1 (port %2): %3")
                    .arg(m_address)
                    .arg(int(PORT_STREAM))
                    .arg(text));
    });
    // Last, because start() runs the event loop: a signal sent before its handler is connected
    // would be lost. A failure or time-out raises out of the constructor.
    start();
}

PyStream::~PyStream()
{
    close();
}

void PyStream::start()
{
    m_controller.startStream();
    waitForMore("stream connection");
}

void PyStream::close()
{
    if (m_controller.isStreaming())
        m_controller.stopStream();
    m_ended = true;
    // Each block owns a Python dict, so the caller must hold the GIL here.
    m_blocks.clear();
}

void PyStream::fail(PyErrorKind kind, const QString& text)
{
    // The first failure wins; errors that follow from it, or that come after the end, must not
    // replace its text.
    if (m_failed || m_ended)
        return;
    m_failed = true;
    m_failKind = kind;
    m_failText = text;
    m_loop.quit();
}

void PyStream::end()
{
    m_ended = true;
    // Lets next() hand out the last, partly filled block before it returns None.
    if (!m_blocks.empty())
        m_blocks.back().complete = true;
    m_loop.quit();
}

void PyStream::raiseFailure()
{
    pyRaise(m_failKind, m_failText);
}

void PyStream::onHeader(const NevStreamEventHeaderPayload& header)
{
    py::gil_scoped_acquire gil;
    if (m_gather)
        m_loop.touch();
    else
        m_loop.quit();
    if (m_gather) {
        if (m_blocks.empty())
            m_blocks.emplace_back();
        // Read for the rate only: record() returns no headers, so the dict is dropped.
        headerDict(header, &m_rate);
        return;
    }
    if (!m_blocks.empty())
        m_blocks.back().complete = true;
    m_blocks.emplace_back();
    m_blocks.back().header = headerDict(header, &m_rate);
}

void PyStream::onData(const NevStreamDataPayload& payload)
{
    const auto& chunk = payload.data();
    if (!chunk || m_failed)
        return;
    // A block closed at one second's worth also leads here: at 4000 frames/s the chunk after frame
    // 4000 opens a block whose header is an empty dict.
    if (m_blocks.empty() || m_blocks.back().complete) {
        // Samples without a header of their own.
        py::gil_scoped_acquire gil;
        m_blocks.emplace_back();
        m_blocks.back().header = py::dict();
    }
    Block& block = m_blocks.back();
    QString why;
    if (!block.samples.setFormat(chunk->numChannels(), chunk->bitDepth(), &why)) {
        fail(PyErrorKind::Error, QStringLiteral("the stream of %1 cannot be read: %2").arg(m_address, why));
        return;
    }
    // The byte count bounds the frame count the chunk claims. With 2 channels of 16 bits a frame
    // is 4 bytes, so 1002 bytes give at most 250 frames.
    const size_t frames = std::min<size_t>(chunk->numSamples(), chunk->dataSize() / block.samples.bytesPerFrame());
    // -1 marks a block without samples yet. For record(10) at 4000 frames/s the room made is 40000
    // frames plus this chunk's, as the last chunk may run past the goal.
    if (block.firstSample < 0) {
        block.firstSample = chunk->sampleNum();
        if (m_gather && m_rate > 0)
            block.samples.reserve(size_t(std::llround(m_gatherSeconds * m_rate)) + frames);
    }
    block.samples.append(chunk->data(), frames, chunk->isBigEndian());
    // A stream may send its header seldom; a second's worth is a block.
    if (!m_gather && m_rate > 0 && block.samples.frames() >= size_t(m_rate))
        block.complete = true;
    // A record() only wakes up when it has what it asked for.
    if (m_gather && !(m_rate > 0 && double(block.samples.frames()) >= m_gatherSeconds * m_rate))
        m_loop.touch();
    else
        m_loop.quit();
}

void PyStream::waitForMore(const char* what)
{
    if (m_failed)
        raiseFailure();
    if (m_ended)
        return;
    // Out of time means the time-out passed since the last thing arrived.
    if (!m_loop.exec(m_timeoutMs) && !m_failed && !m_ended)
        pyRaise(PyErrorKind::Timeout,
            QStringLiteral("no %1 from %2 within %3 s").arg(what, m_address).arg(m_timeoutMs / 1000.0));
    if (m_failed)
        raiseFailure();
}

py::object PyStream::next()
{
    m_gather = false;
    for (;;) {
        // Headers that no samples followed are dropped, but the last block stays, since its
        // samples may still come.
        while (m_blocks.size() > 1 && m_blocks.front().samples.frames() == 0)
            m_blocks.pop_front();
        // Finished blocks go out before m_ended or a failure is looked at, so what arrived before
        // the end still reaches the script.
        if (!m_blocks.empty() && m_blocks.front().complete && m_blocks.front().samples.frames() > 0) {
            Block block = std::move(m_blocks.front());
            m_blocks.pop_front();
            py::dict header = block.header;
            header["first_sample"] = block.firstSample;
            return py::make_tuple(header, block.samples.take());
        }
        if (m_ended) {
            m_blocks.clear();
            return py::none();
        }
        waitForMore("samples");
    }
}

py::tuple PyStream::record(double seconds)
{
    m_gather = true;
    m_gatherSeconds = seconds;
    if (m_blocks.empty())
        m_blocks.emplace_back();
    for (;;) {
        Block& block = m_blocks.front();
        if (m_rate > 0) {
            // Rounded, while onData() wakes at the unrounded product; a whole count that reaches
            // the product also reaches its rounding. 2.5 s at 4000 is 10000 frames, and what lies
            // beyond is cut.
            const size_t want = size_t(std::llround(seconds * m_rate));
            if (block.samples.frames() >= want) {
                block.samples.truncate(want);
                break;
            }
        }
        if (m_ended)
            pyRaise(PyErrorKind::Refused,
                QStringLiteral("%1 ended the stream after %2 sample frames, before the %3 s asked for")
                    .arg(m_address)
                    .arg(block.samples.frames())
                    .arg(seconds));
        waitForMore("samples");
    }
    const int rate = m_rate;
    // Taken before close(), which drops the blocks.
    py::array samples = m_blocks.front().samples.take();
    close();
    return py::make_tuple(rate, samples);
}
