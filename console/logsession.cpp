#include "logsession.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// How often silence is looked for.
const int kWatchMs = 200;

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

} // namespace

LogSession::LogSession(NevStreamController& stream, const Options& options, QObject* parent)
    : QObject(parent)
    , m_stream(stream)
    , m_options(options)
{
    m_watch.setInterval(kWatchMs);
    m_retry.setSingleShot(true);
    connect(&m_watch, &QTimer::timeout, this, &LogSession::checkSilence);
    connect(&m_retry, &QTimer::timeout, this, &LogSession::reconnect);
}

LogSession::~LogSession()
{
    for (const auto& wire : qAsConst(m_wires))
        disconnect(wire);
    if (m_logger)
        m_logger->stopLogging();
    if (m_running && m_stream.isStreaming())
        m_stream.stopStream();
}

void LogSession::start()
{
    if (m_running)
        return;
    m_running = true;
    m_clock.start();
    m_logger = std::make_unique<PelWavLogger>(m_options.length, m_options.outDir, m_options.prefix);
    connect(m_logger.get(), &PelWavLogger::loggingStatusMsg, this, &LogSession::setStatus);
    connect(m_logger.get(), &PelWavLogger::loggingFailed, this, [this](const QString& msg) {
        // A removed folder leaves nothing to say why a write failed.
        QString text = msg;
        if (!QFileInfo(m_options.outDir).isDir())
            text = tr("The output folder %1 has gone. ").arg(m_options.outDir) + text;
        emit problem(stamp() + text);
        finish(false);
    });

    m_wires << connect(&m_stream, &NevStreamController::eventHeader, this, &LogSession::onHeader)
            << connect(&m_stream, &NevStreamController::streamData, this, &LogSession::onData)
            << connect(&m_stream, &NevStreamController::error, this, &LogSession::onError)
            << connect(&m_stream, &NevStreamController::streamNotify, this, &LogSession::onNotify)
            << connect(&m_stream, &NevStreamController::streamStatus, this, &LogSession::setStatus)
            << connect(&m_stream, &NevStreamController::streamStarted, this, [this] {
                   m_connected = true;
                   m_everConnected = true;
                   m_dataSinceConnect = false;
                   // Silence is counted from the connection on.
                   m_lastDataMs = m_clock.elapsed();
                   m_watch.start();
               });
    setStatus(tr("Connecting to %1...").arg(m_options.address));
    m_stream.setIpAddr(m_options.address);
    m_stream.startStream();
}

void LogSession::stop()
{
    finish(true);
}

QString LogSession::currentFile() const
{
    if (!m_logger || !m_logger->writer().fileCreated())
        return QString();
    return QDir(m_options.outDir).filePath(QString::fromStdString(m_logger->writer().outputFileName()));
}

uint32_t LogSession::fileSeconds() const
{
    return m_logger ? m_logger->writer().length() : 0;
}

QString LogSession::stamp() const
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC: ");
}

void LogSession::setStatus(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void LogSession::onHeader(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (!m_running || !header)
        return;
    m_lastDataMs = m_clock.elapsed();
    const auto key = header->eventKey();
    const auto wav = header->streamSetupChunk().wavSetup();
    if (key && wav) {
        if (m_gapOpen)
            closeGap(key->seqNum(), wav->sampleRate());
        m_seq = key->seqNum();
        m_framesSinceHeader = 0;
        m_rate = wav->sampleRate();
    }
    m_logger->handleWavEventHdr(header);
}

void LogSession::onData(std::shared_ptr<NevStreamDataPayload> data)
{
    if (!m_running)
        return;
    const auto chunk = data ? data->data() : nullptr;
    if (chunk && chunk->numSamples() > 0) {
        m_lastDataMs = m_clock.elapsed();
        m_framesSinceHeader += chunk->numSamples();
        m_everData = true;
        if (!m_dataSinceConnect) {
            m_dataSinceConnect = true;
            m_retryMs = FirstRetryMs;
            // Samples without a header first: only the clock can tell.
            if (m_gapOpen)
                closeGap(0, 0);
        }
    }
    m_logger->handleWavData(data);
}

void LogSession::onError(const QString& text)
{
    if (!m_running)
        return;
    if (!m_everConnected) {
        emit problem(tr("Cannot reach the stream of %1: %2").arg(m_options.address, text));
        finish(false);
    } else if (m_connected) {
        lost(text);
    } else {
        m_retryMs = std::min(2 * m_retryMs, int(LastRetryMs));
        emit problem(stamp() + tr("Cannot connect again: %1; next try in %2 s.").arg(text).arg(m_retryMs / 1000));
        setStatus(tr("No stream; next try in %1 s").arg(m_retryMs / 1000));
        m_retry.start(m_retryMs);
    }
}

void LogSession::onNotify(std::shared_ptr<NevStreamNotifyPayload> notify)
{
    // The recorder ended the stream on purpose: no glitch to ride out. Its
    // text has come through streamStatus.
    const bool ok = notify && notify->errorCode() == 0;
    if (!ok)
        emit problem(stamp() + tr("The recorder refused or ended the stream: %1").arg(m_status));
    finish(ok);
}

void LogSession::checkSilence()
{
    if (!m_running || !m_connected)
        return;
    const qint64 idle = m_clock.elapsed() - m_lastDataMs;
    if (idle < qint64(std::llround(m_options.silenceSeconds * 1000)))
        return;
    // Our own stop: the controller reports no lost connection for it.
    m_stream.stopStream();
    lost(tr("No data for %1.").arg(secondsText(m_options.silenceSeconds)));
}

void LogSession::lost(const QString& why)
{
    m_connected = false;
    m_watch.stop();
    if (m_stream.isStreaming())
        m_stream.stopStream();
    if (!m_everData) {
        emit problem(stamp() + why + tr(" No data has arrived."));
        finish(false);
        return;
    }
    if (!m_gapOpen) {
        m_gapOpen = true;
        m_gapStartMs = m_lastDataMs;
        m_gapEndSeq = m_seq + m_framesSinceHeader;
        m_gapRate = m_rate;
    }
    // The file so far is complete and valid; the next header opens a new one.
    m_logger->stopLogging();
    if (!m_dataSinceConnect)
        m_retryMs = std::min(2 * m_retryMs, int(LastRetryMs));
    emit problem(stamp() + why + tr(" Connecting again in %1 s.").arg(m_retryMs / 1000));
    setStatus(tr("No stream; next try in %1 s").arg(m_retryMs / 1000));
    m_retry.start(m_retryMs);
}

void LogSession::reconnect()
{
    if (!m_running)
        return;
    setStatus(tr("Connecting again..."));
    m_stream.startStream();
}

void LogSession::closeGap(uint64_t firstSeq, uint32_t rate)
{
    // The recorder's sample numbers tell exactly what was missed when its
    // clock ran on; a stream that started again from zero only has ours.
    double seconds = (m_clock.elapsed() - m_gapStartMs) / 1000.0;
    if (rate > 0 && rate == m_gapRate && firstSeq >= m_gapEndSeq)
        seconds = double(firstSeq - m_gapEndSeq) / rate;
    m_gapOpen = false;
    ++m_gaps;
    m_gapSeconds += seconds;
    emit problem(stamp() + tr("Data again, %1 missed.").arg(secondsText(seconds)));
}

void LogSession::finish(bool ok)
{
    if (!m_running)
        return;
    m_running = false;
    m_watch.stop();
    m_retry.stop();
    if (ok && !m_everData) {
        emit problem(tr("No data arrived from %1.").arg(m_options.address));
        ok = false;
    }
    if (m_gapOpen) {
        m_gapOpen = false;
        ++m_gaps;
        m_gapSeconds += (m_clock.elapsed() - m_gapStartMs) / 1000.0;
    }
    for (const auto& wire : qAsConst(m_wires))
        disconnect(wire);
    m_wires.clear();
    m_logger->stopLogging();
    if (m_stream.isStreaming())
        m_stream.stopStream();
    setStatus(ok ? tr("Logging stopped.") : tr("Logging ended on a failure."));
    emit finished(ok);
}
