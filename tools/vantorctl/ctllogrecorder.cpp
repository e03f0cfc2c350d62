#include "ctllogrecorder.h"

#include "ctlcommand.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// How often silence is looked for; also the precision of --silence.
const int kWatchMs = 200;

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

} // namespace

CtlLogRecorder::CtlLogRecorder(const QString& address, const Options& options, QObject* parent)
    : QObject(parent)
    , m_address(address)
    , m_options(options)
    , m_controller(PORT_STREAM)
{
    m_controller.setIpAddr(address);
    m_controller.setConnectTimeoutMs(options.connectTimeoutMs);
    m_clock.start();
    m_watch.setInterval(kWatchMs);
    m_retry.setSingleShot(true);
    connect(&m_watch, &QTimer::timeout, this, &CtlLogRecorder::checkSilence);
    connect(&m_retry, &QTimer::timeout, this, &CtlLogRecorder::reconnect);
    connect(&m_controller, &NevStreamController::eventHeader, this, &CtlLogRecorder::onHeader);
    connect(&m_controller, &NevStreamController::streamData, this, &CtlLogRecorder::onData);
    connect(&m_controller, &NevStreamController::error, this, &CtlLogRecorder::onError);
    connect(&m_controller, &NevStreamController::streamNotify, this, &CtlLogRecorder::onNotify);
    connect(&m_controller, &NevStreamController::streamStatus, this, [this](QString text) {
        if (!m_done)
            emit progress(text);
    });
    connect(&m_controller, &NevStreamController::streamStarted, this, [this] {
        m_connected = true;
        m_everConnected = true;
        m_dataSinceConnect = false;
        // Silence is counted from the connection on.
        m_lastDataMs = m_clock.elapsed();
        m_watch.start();
        setStatus(QStringLiteral("Stream started, waiting for data..."));
    });
}

void CtlLogRecorder::start()
{
    setStatus(QStringLiteral("connecting..."));
    m_controller.startStream();
}

void CtlLogRecorder::stop()
{
    finish(CTL_OK);
}

QString CtlLogRecorder::lastFile() const
{
    if (!m_logger || !m_logger->writer().fileCreated())
        return QString();
    const QString path = m_folder + '/' + QString::fromStdString(m_logger->writer().outputFileName());
    return QFileInfo::exists(path) ? path : QString();
}

uint32_t CtlLogRecorder::lastFileSeconds() const
{
    return m_logger ? m_logger->writer().length() : 0;
}

QString CtlLogRecorder::stamp() const
{
    return m_address + QStringLiteral(": ")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC: ");
}

void CtlLogRecorder::setStatus(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged();
}

bool CtlLogRecorder::openLogger(const NevStreamEventHeaderPayload& header)
{
    m_folder = m_options.outDir;
    if (m_options.folderPerSerial) {
        QString name = m_address;
        if (header.isArray() && header.arrayMasterInfo())
            name = QString::number(header.arrayMasterInfo()->serialNo());
        else if (!header.deviceInfoChunks().empty())
            name = QString::number(header.deviceInfoChunks().front()->serialNo());
        m_folder = QDir(m_options.outDir).filePath(name);
        if (!QDir().mkpath(m_folder)) {
            emit problem(stamp() + QStringLiteral("cannot create the folder ") + m_folder);
            finish(CTL_FILE);
            return false;
        }
    }
    m_logger.reset(new PelWavLogger(m_options.length, m_folder, m_options.prefix));
    connect(m_logger.get(), &PelWavLogger::loggingStatusMsg, this, &CtlLogRecorder::setStatus);
    connect(m_logger.get(), &PelWavLogger::loggingFailed, this, [this](QString msg) {
        // A removed folder leaves nothing to say why a write failed.
        if (!QFileInfo(m_folder).isDir())
            msg = QStringLiteral("the output folder %1 has gone. ").arg(m_folder) + msg;
        emit problem(stamp() + msg);
        if (m_done) {
            if (m_exitCode == CTL_OK)
                m_exitCode = CTL_FILE;
        } else {
            finish(CTL_FILE);
        }
    });
    return true;
}

void CtlLogRecorder::onHeader(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (m_done || !header)
        return;
    m_lastDataMs = m_clock.elapsed();
    if (!m_logger && !openLogger(*header))
        return;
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

void CtlLogRecorder::onData(std::shared_ptr<NevStreamDataPayload> data)
{
    if (m_done)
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
    if (m_logger)
        m_logger->handleWavData(data);
}

void CtlLogRecorder::onError(QString text)
{
    if (m_done)
        return;
    if (!m_everConnected) {
        emit problem(m_address + QStringLiteral(": ") + text);
        finish(CTL_UNREACHABLE);
    } else if (m_connected) {
        lost(text);
    } else {
        m_retryMs = std::min(2 * m_retryMs, int(LastRetryMs));
        emit problem(stamp() + QStringLiteral("cannot connect again: %1; next try in %2 s.")
                                   .arg(text)
                                   .arg(m_retryMs / 1000));
        setStatus(QStringLiteral("no stream; next try in %1 s").arg(m_retryMs / 1000));
        m_retry.start(m_retryMs);
    }
}

void CtlLogRecorder::onNotify(std::shared_ptr<NevStreamNotifyPayload> notify)
{
    // The recorder ended the stream on purpose: no glitch to ride out.
    finish(notify && notify->errorCode() == 0 ? CTL_OK : CTL_REFUSED);
}

void CtlLogRecorder::checkSilence()
{
    if (m_done || !m_connected)
        return;
    const qint64 idle = m_clock.elapsed() - m_lastDataMs;
    if (idle < qint64(std::llround(m_options.silenceSeconds * 1000)))
        return;
    // Our own stop: the controller reports no lost connection for it.
    m_controller.stopStream();
    lost(QStringLiteral("no data for %1.").arg(secondsText(m_options.silenceSeconds)));
}

void CtlLogRecorder::lost(const QString& why)
{
    m_connected = false;
    m_watch.stop();
    if (m_controller.isStreaming())
        m_controller.stopStream();
    if (!m_everData) {
        emit problem(stamp() + why + QStringLiteral(" No data has arrived."));
        finish(CTL_UNREACHABLE);
        return;
    }
    if (!m_gapOpen) {
        m_gapOpen = true;
        m_gapStartMs = m_lastDataMs;
        m_gapEndSeq = m_seq + m_framesSinceHeader;
        m_gapRate = m_rate;
    }
    // The file so far is complete and valid; the next header opens a new one.
    if (m_logger)
        m_logger->stopLogging();
    if (m_done)
        return;
    if (m_options.once) {
        // Samples came and then stopped: the run is incomplete.
        emit problem(stamp() + why);
        finish(CTL_REFUSED);
        return;
    }
    if (!m_dataSinceConnect)
        m_retryMs = std::min(2 * m_retryMs, int(LastRetryMs));
    emit problem(stamp() + why + QStringLiteral(" Connecting again in %1 s.").arg(m_retryMs / 1000));
    setStatus(QStringLiteral("no stream; next try in %1 s").arg(m_retryMs / 1000));
    m_retry.start(m_retryMs);
}

void CtlLogRecorder::reconnect()
{
    if (m_done)
        return;
    setStatus(QStringLiteral("connecting again..."));
    m_controller.startStream();
}

void CtlLogRecorder::closeGap(uint64_t firstSeq, uint32_t rate)
{
    // The recorder's sample numbers tell exactly what was missed when its
    // clock ran on; a stream that started again from zero only has ours.
    double seconds = (m_clock.elapsed() - m_gapStartMs) / 1000.0;
    if (rate > 0 && rate == m_gapRate && firstSeq >= m_gapEndSeq)
        seconds = double(firstSeq - m_gapEndSeq) / rate;
    m_gapOpen = false;
    ++m_gaps;
    m_gapSeconds += seconds;
    emit problem(stamp() + QStringLiteral("data again, %1 missed.").arg(secondsText(seconds)));
}

void CtlLogRecorder::finish(int code)
{
    if (m_done)
        return;
    m_done = true;
    m_watch.stop();
    m_retry.stop();
    if (code == CTL_OK && !m_everData) {
        emit problem(m_address + QStringLiteral(": no data arrived."));
        code = CTL_UNREACHABLE;
    }
    m_exitCode = code;
    // An outage still going on at the end is data missed all the same.
    if (m_gapOpen) {
        m_gapOpen = false;
        ++m_gaps;
        m_gapSeconds += (m_clock.elapsed() - m_gapStartMs) / 1000.0;
    }
    m_controller.disconnect(this);
    if (m_logger)
        m_logger->stopLogging();
    if (m_controller.isStreaming())
        m_controller.stopStream();
    emit finished();
}
