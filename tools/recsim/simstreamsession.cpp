// SPDX-License-Identifier: MIT
#include "simstreamsession.h"

#include "pelendian.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamframe.h"

#include <QDateTime>
#include <QTcpSocket>

#include <cmath>

namespace {

// Plays the recorder's side of one stream connection: it parses incoming frames, starts or stops
// on request, and sends event headers and samples. Progress is an absolute frame count, from which
// second boundaries, event times and the configured drop, end and silence points all follow. A
// timer paces real-time streams by elapsed time, while fast ones refill whenever the socket has
// written. Both build frames in a shared output buffer that must be flushed before the socket is
// closed. Once closing, a session sends nothing more.
constexpr int TICK_MS = 10;
// Real-time pacing pauses while this much is still queued for a client
// that does not read; fast pacing keeps the queue between the two marks.
constexpr qint64 STALL_BYTES = 4 << 20;
constexpr qint64 LOW_WATER = 256 << 10;
constexpr qint64 HIGH_WATER = 1 << 20;

} // namespace

// The socket is the parent, so the session lives exactly as long as it does at most. Nothing is
// sent until a valid start frame arrives, so the timer is only prepared here.
SimStreamSession::SimStreamSession(const SimStreamConfig& config, QTcpSocket* socket)
    : QObject(socket)
    , m_config(config)
    , m_socket(socket)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TICK_MS);
    connect(&m_timer, &QTimer::timeout, this, &SimStreamSession::tick);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimStreamSession::readInput);
    if (m_config.fast)
        connect(m_socket, &QTcpSocket::bytesWritten, this, &SimStreamSession::pump);
    m_out.reserve(HIGH_WATER + 4 * 1440);
}

void SimStreamSession::readInput()
{
    m_in += m_socket->readAll();
    // Same framing as the device's frames: code, 0x2A, big-endian length.
    for (;;) {
        // Searched from index 1 because the code byte comes before the sync byte.
        int sync = m_in.indexOf(char(NevStreamFrame::SYNC), 1);
        if (sync < 0) {
            // The last byte may be the code of a frame whose sync byte has not arrived yet.
            m_in = m_in.right(1);
            return;
        }
        // Code, sync and two length bytes are needed before the length can be read. Anything
        // before the code byte is dropped as noise.
        if (m_in.size() < sync + 3) {
            m_in.remove(0, sync - 1);
            return;
        }
        const uint8_t code = uint8_t(m_in.at(sync - 1));
        const int length = PelEndian::loadBE<uint16_t>(reinterpret_cast<const uint8_t*>(m_in.constData()) + sync + 1);
        // With sync at index 3 and a length of 8, the frame is complete at 14 bytes. Until then it
        // stays buffered from its code byte on.
        if (m_in.size() < sync + 3 + length) {
            m_in.remove(0, sync - 1);
            return;
        }
        const QByteArray payload = m_in.mid(sync + 3, length);
        // Several frames may arrive in one read, so this one is removed and the loop goes on,
        // unless handling it closed the connection.
        m_in.remove(0, sync + 3 + length);
        handleFrame(code, payload);
        if (m_closing)
            return;
    }
}

void SimStreamSession::handleFrame(uint8_t code, const QByteArray& payload)
{
    if (code == NevStreamFrame::CODE_START) {
        // Skips the 4-byte frame header to compare payload with payload.
        const QByteArray expected(reinterpret_cast<const char*>(NevStreamFrame::startFrame) + 4, 4);
        if (payload != expected) {
            // The connection stays open, so the client can send another start.
            sendNotify(4, false); // "Invalid start message."
            return;
        }
        if (m_config.notifyCode >= 0) {
            sendNotify(m_config.notifyCode, m_config.notifyClose);
            return;
        }
        // A second start during a stream is ignored; one after a stop begins again at the origin.
        if (!m_streaming)
            startStreaming();
    } else if (code == NevStreamFrame::CODE_STOP) {
        m_streaming = false;
        m_timer.stop();
    }
}

void SimStreamSession::startStreaming()
{
    m_streaming = true;
    // A multiple of the rate, so the first chunk falls on a second boundary and gets a header.
    // Second 125 at 64000 starts at frame 8000000.
    m_origin = m_config.firstSecond * m_config.rate;
    m_sent = m_origin;
    m_startTime = m_config.startTime >= 0 ? m_config.startTime : QDateTime::currentSecsSinceEpoch();
    // The limits count from this stream's origin, rounded to a whole frame: 0.5 s at 64000 is
    // 32000 frames after it.
    if (m_config.dropAfterSeconds >= 0)
        m_dropAt = m_origin + uint64_t(std::llround(m_config.dropAfterSeconds * m_config.rate));
    if (m_config.endAfterSeconds >= 0)
        m_endAt = m_origin + uint64_t(std::llround(m_config.endAfterSeconds * m_config.rate));
    if (m_config.silentAfterSeconds >= 0)
        m_silentAt = m_origin + uint64_t(std::llround(m_config.silentAfterSeconds * m_config.rate));
    m_clock.start();
    if (m_config.fast) {
        pump();
    } else {
        m_timer.start();
        tick();
    }
}

void SimStreamSession::tick()
{
    // A pause loses no samples: the amount due comes from the clock, so the first tick after the
    // queue drains catches up.
    if (!m_streaming || m_socket->bytesToWrite() > STALL_BYTES)
        return;
    // 10 ms at 64000 makes 640 frames due. The time is cut to microseconds because with
    // nanoseconds the product would overflow 64 bits after about ten hours at 512000.
    const uint64_t due = m_origin + uint64_t(m_clock.nsecsElapsed() / 1000) * m_config.rate / 1000000;
    // Short chunks only when a full one would take long to fill.
    const bool partial = m_config.rate / 10 < m_config.framesPerChunk();
    // At 476 frames a chunk, rates below 4760 send short chunks, since a full one would take over
    // a tenth of a second.
    if (produce(due, partial))
        flushOut();
}

void SimStreamSession::pump()
{
    if (!m_streaming || m_closing)
        return;
    while (m_streaming && m_socket->bytesToWrite() < LOW_WATER) {
        // A quarter of the high mark per pass: 87381 frames for one 24-bit channel, about 256 KiB
        // of samples.
        const uint64_t batch = std::max<uint64_t>(1, HIGH_WATER / m_config.frameBytes() / 4);
        if (!produce(m_sent + batch, true))
            return;
        flushOut();
    }
}

// Builds chunks up to frame `target` and returns false once the stream has ended or gone silent.
// On true, the chunks are still in m_out and the caller must flush them.
bool SimStreamSession::produce(uint64_t target, bool partial)
{
    const uint32_t perChunk = m_config.framesPerChunk();
    // A hung recorder: the connection stays, nothing more comes.
    if (m_sent >= m_silentAt)
        return false;
    target = std::min(target, m_silentAt);
    while (m_sent < target && m_streaming) {
        const uint64_t inSecond = m_sent % m_config.rate;
        // A chunk never crosses a second, because the header belongs at the start of each one.
        uint64_t n = std::min<uint64_t>({uint64_t(perChunk), target - m_sent, m_config.rate - inSecond});
        // Cutting at the nearest limit makes m_sent land on it exactly, which the equality tests
        // below rely on.
        const uint64_t limit = std::min({m_dropAt, m_endAt, m_silentAt});
        n = std::min(n, limit - m_sent);
        const bool endsSecond = inSecond + n == m_config.rate;
        // A short chunk waits for more samples unless it closes a second or reaches a limit. At
        // 476 frames a chunk and a rate of 64000, a second is 134 full chunks and one of 216.
        if (n < perChunk && !partial && !endsSecond && m_sent + n != limit)
            break;
        // Each second of samples opens with its event header.
        if (inSecond == 0)
            appendHeader();
        appendData(uint32_t(n));
        m_sent += n;
        if (m_sent == m_dropAt) {
            // Samples up to the limit go out before the connection closes. If drop and end fall on
            // the same frame, the drop wins.
            flushOut();
            drop();
            return false;
        }
        if (m_sent == m_endAt) {
            flushOut();
            sendNotify(m_config.endCode, true);
            return false;
        }
        // m_streaming stays set; later calls return at the check at the top.
        if (m_sent == m_silentAt) {
            flushOut();
            return false;
        }
    }
    return true;
}

uint32_t SimStreamSession::eventTime() const
{
    // Advances by one for every `rate` frames, so all the chunks of a second carry the same time.
    return uint32_t(m_startTime + qint64(m_sent / m_config.rate));
}

void SimStreamSession::appendHeader()
{
    const SimStreamConfig& c = m_config;
    m_payload.clear();
    // An array describes itself first, under channel 0xFF, and then one unit for each channel.
    if (c.array) {
        NevStreamChunkWriter::eventKeyV1(m_payload, eventTime(), m_sent, 0);
        NevStreamChunkWriter::deviceInfoV1(m_payload, c.model, c.firmware, c.serial, c.sensitivity, 0xFF);
        for (int ch = 1; ch <= c.channels; ++ch)
            NevStreamChunkWriter::deviceInfoV1(m_payload, 5, c.firmware, c.unitSerial(ch), c.sensitivity, uint8_t(ch));
    } else {
        NevStreamChunkWriter::eventKeyV0(m_payload, eventTime(), m_sent);
        if (c.deviceInfo)
            NevStreamChunkWriter::deviceInfoV0(m_payload, c.model, c.firmware, c.serial, c.sensitivity);
    }
    for (int ch = 1; ch <= c.channels; ++ch)
        NevStreamChunkWriter::streamStatus(m_payload, 215, 40, 87, 1, 0, uint8_t(ch));
    NevStreamChunkWriter::wavSetup(m_payload, c.rate, c.gain, c.format(), 1);
    // The largest positive count, 8388607 at 24 bits; the lower limit is one further from zero,
    // -8388608. At 32 bits both still fit int32_t.
    const int32_t maxCount = int32_t(std::ldexp(1.0, 8 * c.bytesPerSample - 1) - 1);
    for (int ch = 1; ch <= c.channels; ++ch)
        NevStreamChunkWriter::amplScaling(
            m_payload, uint8_t(ch), 1, uint8_t(c.bytesPerSample), maxCount, -maxCount - 1, 1000000, -1000000);
    NevStreamFrame::append(m_out, NevStreamFrame::CODE_EVENT_HEADER, m_payload.data(), m_payload.size());
}

void SimStreamSession::appendData(uint32_t frames)
{
    // Built in place: frame header, event key, chunk header, then the
    // samples straight behind them; the frame length is filled in last.
    const SimStreamConfig& c = m_config;
    // Kept as an index, since growing the vector may move its storage.
    const size_t at = m_out.size();
    m_out.resize(at + NevStreamFrame::HEADER_SIZE);
    if (c.array)
        NevStreamChunkWriter::eventKeyV1(m_out, eventTime(), m_sent, 0);
    else
        NevStreamChunkWriter::eventKeyV0(m_out, eventTime(), m_sent);
    // This field takes the low 32 bits of the frame number, while the event key above is given the
    // whole number.
    NevStreamChunkWriter::streamDataHeader(m_out, uint32_t(m_sent), uint8_t(c.channels), c.format(), uint16_t(frames));
    c.appendSamples(m_out, m_sent, frames);
    m_out[at] = NevStreamFrame::CODE_DATA;
    m_out[at + 1] = NevStreamFrame::SYNC;
    // The length leaves out the frame header itself.
    PelEndian::storeBE<uint16_t>(&m_out[at + 2], uint16_t(m_out.size() - at - NevStreamFrame::HEADER_SIZE));
}

void SimStreamSession::flushOut()
{
    if (m_out.empty())
        return;
    m_socket->write(reinterpret_cast<const char*>(m_out.data()), qint64(m_out.size()));
    m_out.clear();
}

void SimStreamSession::sendNotify(int code, bool close)
{
    uint8_t p[4];
    PelEndian::storeBE<uint32_t>(p, uint32_t(code));
    // Goes through m_out, so it follows any samples already built.
    NevStreamFrame::append(m_out, NevStreamFrame::CODE_NOTIFY, p, 4);
    flushOut();
    if (close) {
        m_streaming = false;
        m_closing = true;
        m_timer.stop();
        // Goes once the notification is out.
        m_socket->disconnectFromHost();
    }
}

void SimStreamSession::notifyNow(int code)
{
    // A closing session lives on until its socket is deleted, so a console command can still reach
    // it.
    if (!m_closing)
        sendNotify(code, m_config.notifyClose);
}

void SimStreamSession::drop()
{
    m_streaming = false;
    m_closing = true;
    m_timer.stop();
    // Bytes already handed to the socket are still written before it closes.
    m_socket->disconnectFromHost();
}
