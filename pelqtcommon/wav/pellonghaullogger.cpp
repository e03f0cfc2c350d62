// SPDX-License-Identifier: MIT
#include "pellonghaullogger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How often silence is looked for; also the precision of silenceSeconds.
const int kWatchMs = 200;

} // namespace

PelLongHaulLogger::PelLongHaulLogger(NevStreamController& stream, const Options& options, QObject* parent)
    : QObject(parent)
    , m_stream(stream)
    , m_options(options)
    , m_folder(options.outDir)
    , m_retryMs(options.firstRetryMs)
{
    m_watch.setInterval(kWatchMs);
    m_retry.setSingleShot(true);
    // The pause is the one announced. A coarse timer may end it a twentieth
    // early, and a recorder whose second has not turned yet then starts the
    // new stream where the broken one ended, as if nothing had been missed.
    m_retry.setTimerType(Qt::PreciseTimer);
    connect(&m_watch, &QTimer::timeout, this, &PelLongHaulLogger::checkSilence);
    connect(&m_retry, &QTimer::timeout, this, &PelLongHaulLogger::reconnect);
}

PelLongHaulLogger::~PelLongHaulLogger()
{
    for (const auto& wire : std::as_const(m_wires))
        disconnect(wire);
    if (m_logger) {
        m_logger->disconnect(this);
        m_logger->stopLogging();
    }
    if (m_running && m_stream.isStreaming())
        m_stream.stopStream();
}

QString PelLongHaulLogger::secondsText(double seconds)
{
    return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

QString PelLongHaulLogger::timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

void PelLongHaulLogger::start()
{
    if (m_running || m_end != End::None)
        return;
    m_running = true;
    m_clock.start();
    m_wires << connect(&m_stream, &NevStreamController::eventHeader, this, &PelLongHaulLogger::onHeader)
            << connect(&m_stream, &NevStreamController::streamData, this, &PelLongHaulLogger::onData)
            << connect(&m_stream, &NevStreamController::error, this, &PelLongHaulLogger::onError)
            << connect(&m_stream, &NevStreamController::streamNotify, this, &PelLongHaulLogger::onNotify)
            << connect(&m_stream, &NevStreamController::streamStatus, this, &PelLongHaulLogger::streamStatus)
            << connect(&m_stream, &NevStreamController::streamStarted, this, &PelLongHaulLogger::onStarted);
    emit connecting(false);
    if (!m_options.address.isEmpty())
        m_stream.setIpAddr(m_options.address);
    m_stream.startStream();
}

void PelLongHaulLogger::stop()
{
    finish(End::Stopped);
}

QString PelLongHaulLogger::currentFile() const
{
    if (!m_logger || !m_logger->writer().fileCreated())
        return QString();
    return QDir(m_folder).filePath(QString::fromStdString(m_logger->writer().outputFileName()));
}

uint32_t PelLongHaulLogger::fileSeconds() const
{
    return m_logger ? m_logger->writer().length() : 0;
}

void PelLongHaulLogger::onStarted()
{
    m_connected = true;
    m_everConnected = true;
    m_dataSinceConnect = false;
    // Silence is counted from the connection on.
    m_lastDataMs = m_clock.elapsed();
    m_watch.start();
    emit streamStarted();
}

bool PelLongHaulLogger::openLogger(const NevStreamEventHeaderPayload& header)
{
    if (m_options.folderPerSerial) {
        QString name = m_options.address;
        if (header.isArray() && header.arrayMasterInfo())
            name = QString::number(header.arrayMasterInfo()->serialNo());
        else if (!header.deviceInfoChunks().empty())
            name = QString::number(header.deviceInfoChunks().front()->serialNo());
        m_folder = QDir(m_options.outDir).filePath(name);
        // A link planted under the serial's name would send the files
        // elsewhere: the folder is made here or is a real one already.
        if (QFileInfo(m_folder).isSymLink() || !QDir().mkpath(m_folder)) {
            finish(End::FolderFailed);
            return false;
        }
    }
    m_logger = std::make_unique<PelWavLogger>(m_options.length, m_folder, m_options.prefix);
    connect(m_logger.get(), &PelWavLogger::loggingStatusMsg, this, &PelLongHaulLogger::fileStatus);
    connect(m_logger.get(), &PelWavLogger::loggingFailed, this, [this](const QString& text) {
        emit writeFailed(text, !QFileInfo(m_folder).isDir());
        if (m_running)
            finish(End::WriteFailed);
        else if (endedWell()) // the last of the file, written at the end
            m_end = End::WriteFailed;
    });
    connect(m_logger.get(), &PelWavLogger::formatRefused, this, [this](const QString& text) {
        emit formatRefused(text);
        finish(End::BadFormat);
    });
    connect(m_logger.get(), &PelWavLogger::fileContinued, this, &PelLongHaulLogger::fileContinued);
    return true;
}

void PelLongHaulLogger::onHeader(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (!m_running || !header)
        return;
    m_lastDataMs = m_clock.elapsed();
    if (!m_logger && !openLogger(*header))
        return;
    const auto key = header->eventKey();
    const auto wav = header->streamSetupChunk().wavSetup();
    if (key && wav) {
        if (m_gap)
            closeGap(key->seqNum(), wav->sampleRate());
        m_seq = key->seqNum();
        m_framesSinceHeader = 0;
        m_rate = wav->sampleRate();
    }
    m_logger->handleWavEventHdr(header);
}

void PelLongHaulLogger::onData(const std::shared_ptr<NevStreamDataPayload>& data)
{
    if (!m_running)
        return;
    const NevStreamDataChunk* chunk = data ? data->data().get() : nullptr;
    if (chunk && chunk->numSamples() > 0) {
        m_lastDataMs = m_clock.elapsed();
        m_framesSinceHeader += chunk->numSamples();
        m_everData = true;
        if (!m_dataSinceConnect) {
            m_dataSinceConnect = true;
            m_retryMs = m_options.firstRetryMs;
            // Samples without a header first: only the clock can tell.
            if (m_gap)
                closeGap(0, 0);
        }
    }
    // Samples before any header have no file to go into.
    if (m_logger)
        m_logger->handleWavData(data);
}

void PelLongHaulLogger::onError(const QString& text)
{
    if (!m_running)
        return;
    if (!m_everConnected && (m_options.once || !m_options.waitForRecorder)) {
        emit unreachable(text);
        finish(End::Unreachable);
    } else if (m_connected) {
        lost(Cause::Dropped, text);
    } else {
        // The first pause before the first new try, as after a drop.
        if (m_everConnected || m_triedBefore)
            backOff();
        m_triedBefore = true;
        emit reconnectFailed(text, m_retryMs);
        m_retry.start(m_retryMs);
    }
}

void PelLongHaulLogger::onNotify(std::shared_ptr<NevStreamNotifyPayload> notify)
{
    // The recorder ended the stream on purpose: no glitch to ride out.
    finish(notify && notify->errorCode() == 0 ? End::EndedByRecorder : End::Refused);
}

void PelLongHaulLogger::checkSilence()
{
    if (!m_running || !m_connected)
        return;
    const qint64 idle = m_clock.elapsed() - m_lastDataMs;
    if (idle < qint64(std::llround(m_options.silenceSeconds * 1000)))
        return;
    // Our own stop: the controller reports no lost connection for it.
    m_stream.stopStream();
    lost(Cause::Silent, QString());
}

void PelLongHaulLogger::lost(Cause cause, const QString& error)
{
    m_connected = false;
    m_watch.stop();
    if (m_stream.isStreaming())
        m_stream.stopStream();
    if (!m_everData) {
        emit streamLost(cause, error, 0);
        finish(End::LostBeforeData);
        return;
    }
    if (!m_gap)
        m_gap = Gap {m_lastDataMs, m_seq + m_framesSinceHeader, m_rate};
    // The file so far is complete and valid; the next header opens a new
    // one. Closing it can fail, and that ends the run.
    if (m_logger)
        m_logger->stopLogging();
    if (!m_running)
        return;
    if (m_options.once) {
        emit streamLost(cause, error, 0);
        finish(End::Dropped);
        return;
    }
    // A connection that brought nothing counts as a failed try.
    if (!m_dataSinceConnect)
        backOff();
    emit streamLost(cause, error, m_retryMs);
    m_retry.start(m_retryMs);
}

void PelLongHaulLogger::backOff()
{
    m_retryMs = std::min(2 * m_retryMs, m_options.lastRetryMs);
}

void PelLongHaulLogger::reconnect()
{
    if (!m_running)
        return;
    emit connecting(true);
    m_stream.startStream();
}

void PelLongHaulLogger::closeGap(uint64_t firstSeq, uint32_t rate)
{
    // The recorder's sample numbers tell exactly what was missed when its
    // clock ran on; a stream that started again from zero only has ours.
    double seconds = (m_clock.elapsed() - m_gap->startMs) / 1000.0;
    if (rate > 0 && rate == m_gap->rate && firstSeq >= m_gap->endSeq)
        seconds = double(firstSeq - m_gap->endSeq) / rate;
    m_gap.reset();
    ++m_gaps;
    m_gapSeconds += seconds;
    emit dataResumed(seconds);
}

void PelLongHaulLogger::finish(End end)
{
    if (!m_running)
        return;
    m_running = false;
    m_watch.stop();
    m_retry.stop();
    if ((end == End::Stopped || end == End::EndedByRecorder) && !m_everData)
        end = End::NoData;
    m_end = end;
    // An outage still going on at the end is data missed all the same.
    if (m_gap) {
        ++m_gaps;
        m_gapSeconds += (m_clock.elapsed() - m_gap->startMs) / 1000.0;
        m_gap.reset();
    }
    for (const auto& wire : std::as_const(m_wires))
        disconnect(wire);
    m_wires.clear();
    // May still fail, and turn a clean end into a failed one.
    if (m_logger)
        m_logger->stopLogging();
    if (m_stream.isStreaming())
        m_stream.stopStream();
    emit finished(m_end);
}
