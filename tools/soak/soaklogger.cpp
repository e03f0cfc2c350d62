// SPDX-License-Identifier: MIT
#include "soaklogger.h"

#include "nevstreamcontroller.h"
#include "pelwavlogger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// Feeds a simulated recorder's counter stream to a WAV logger and checks the samples on two paths:
// onData compares what was delivered with the counter, and verifyFile reads each closed file back
// and compares it again. m_delivered and m_logged count the current connection's sample frames on
// these paths, and endSession requires them to be equal. scheduleDrop asks the simulator to cut
// the connection; onError then closes the session and starts the next one after a short wait. When
// the time is up, end closes the last session and gives the result.
constexpr int kSerial = 901;
constexpr int kChannels = 2;
constexpr int kRate = 32000;
constexpr int kBits = 24;
constexpr int kFileSeconds = 10;
constexpr int kKeepFiles = 6; // verified files kept to catch a later file taking an earlier one's name

// The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
// signed. Bytes 18 00 give 24.
uint32_t le16(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8;
}

// Works at any alignment and on any host byte order. Bytes 24 4C 1D 00 give 0x1D4C24 = 1920036.
uint32_t le32(const char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

} // namespace

SoakLogger::SoakLogger(const SoakOptions& options)
    : SoakRole("logger", options)
{ }

// Defined here because deleting the unique_ptr members needs the complete types, which the header
// only declares.
SoakLogger::~SoakLogger() = default;

bool SoakLogger::start(QString* error)
{
    const QDir work(options().workDir);
    m_outDir = work.filePath(QStringLiteral("wav"));
    if (!work.mkpath(QStringLiteral("wav"))) {
        *error = QStringLiteral("cannot create %1").arg(m_outDir);
        return false;
    }
    // Addresses from 300 on belong to this part and the download queue.
    m_address = fleetAddress(300).toString();
    // The simulator gets the same constants that onData and verifyFile check against, so a changed
    // channel count or depth reaches both sides.
    const QJsonArray fleet {QJsonObject {{"serial", kSerial}, {"type", 5}, {"ip", m_address}, {"mask", "255.255.0.0"},
        {"streamSignal", "counter"}, {"streamRate", kRate}, {"streamBits", kBits}, {"streamChannels", kChannels}}};
    const QString fleetFile = work.filePath(QStringLiteral("logger-fleet.json"));
    QFile f(fleetFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(fleet).toJson()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(fleetFile);
        return false;
    }
    f.close();
    if (!m_sim.start(QDir(options().binDir).filePath(QStringLiteral("recsim")),
            qEnvironmentVariable("VANTOR_SIM_NETNS"), qEnvironmentVariable("VANTOR_SIM_IFACE", QStringLiteral("vsim0")),
            fleetFile, {QStringLiteral("--services"), QStringLiteral("stream")},
            work.filePath(QStringLiteral("logger-recsim.log")), error))
        return false;

    m_controller.reset(new NevStreamController(PORT_STREAM));
    m_controller->setIpAddr(m_address);
    m_logger.reset(new PelWavLogger(kFileSeconds, m_outDir, QStringLiteral("SOAK")));
    NevStreamController* c = m_controller.get();
    PelWavLogger* l = m_logger.get();
    // Slots run in the order connected: the samples are checked before the
    // logger writes them, the files looked at after.
    connect(c, &NevStreamController::streamData, this, &SoakLogger::onData);
    connect(c, &NevStreamController::eventHeader, l, &PelWavLogger::handleWavEventHdr);
    connect(c, &NevStreamController::streamData, l, &PelWavLogger::handleWavData);
    connect(c, &NevStreamController::eventHeader, this, &SoakLogger::followFiles);
    connect(c, &NevStreamController::streamData, this, &SoakLogger::followFiles);
    connect(c, &NevStreamController::error, this, &SoakLogger::onError);
    connect(c, &NevStreamController::streamNotify, this,
        [this](std::shared_ptr<NevStreamNotifyPayload>) { fail(QStringLiteral("the recorder sent a notification")); });
    connect(l, &PelWavLogger::loggingFailed, this,
        [this](const QString& text) { fail(QStringLiteral("logger: ") + text); });

    m_watchdog.setInterval(1000);
    connect(&m_watchdog, &QTimer::timeout, this, &SoakLogger::watch);
    m_watchdog.start();
    m_reportTimer.setInterval(options().reportSeconds * 1000);
    connect(&m_reportTimer, &QTimer::timeout, this, &SoakLogger::report);
    m_reportTimer.start();
    m_dropTimer.setSingleShot(true);
    connect(&m_dropTimer, &QTimer::timeout, this, &SoakLogger::scheduleDrop);
    say(QStringLiteral("stream of %1 channels, %2 Hz, %3 bits from %4; files of %5 s; a drop every 15 to 45 s")
            .arg(kChannels)
            .arg(kRate)
            .arg(kBits)
            .arg(m_address)
            .arg(kFileSeconds));
    startSession();
    // startSession returns nothing, so a failure raised while it opened the stream shows only in
    // hasFailed.
    return !hasFailed();
}

// Called by start for the first connection and by onError's timer for later ones. The counts
// return to zero because the counter is expected to begin at 0 on each connection.
void SoakLogger::startSession()
{
    if (hasFailed() || m_ending)
        return;
    if (timeUp())
        return end();
    ++m_sessions;
    m_delivered = 0;
    m_logged = 0;
    m_connected = true;
    // Without this the watchdog would measure the silence from the previous connection's last
    // samples.
    m_lastDataAt = elapsedMs();
    m_dropTimer.start(randomBetween(15000, 45000));
    // Comes last, so that a slot called from within startStream finds the counts reset and
    // m_connected set.
    m_controller->startStream();
}

// The logger is stopped first so that followFiles finds the writer closed and verifies the last
// file; only then does m_logged cover the whole connection. For example, 800000 delivered frames
// could be files of 320000, 320000 and 160000.
void SoakLogger::endSession()
{
    m_logger->stopLogging();
    followFiles();
    if (m_delivered != m_logged)
        fail(QStringLiteral("connection %1: %2 sample frames delivered, %3 in its files")
                 .arg(m_sessions)
                 .arg(m_delivered)
                 .arg(m_logged));
}

void SoakLogger::onData(const std::shared_ptr<NevStreamDataPayload>& payload)
{
    if (hasFailed())
        return;
    const auto data = payload ? payload->data() : nullptr;
    if (!data)
        return fail(QStringLiteral("a data frame without samples"));
    const int channels = data->numChannels();
    const int bytes = data->bitDepth() / 8;
    const uint32_t frames = data->numSamples();
    if (channels != kChannels || bytes != kBits / 8)
        return fail(QStringLiteral("samples of %1 channels and %2 bits").arg(channels).arg(data->bitDepth()));
    // Catches a lost or repeated chunk before its contents are read: after 640 frames the next
    // chunk must carry number 640. Only the low 32 bits of m_delivered are compared.
    if (data->sampleNum() != uint32_t(m_delivered))
        return fail(QStringLiteral("connection %1: sample frame %2 follows %3 frames")
                        .arg(m_sessions)
                        .arg(data->sampleNum())
                        .arg(m_delivered));
    // Keeps the loop below inside the chunk: 640 frames of 2 channels and 3 bytes need 3840 bytes.
    if (data->dataSize() < size_t(frames) * size_t(channels * bytes))
        return fail(QStringLiteral("a data chunk shorter than its sample count"));
    const uint8_t* p = data->data();
    const bool big = data->isBigEndian();
    m_bigEndian = big;
    const uint64_t mask = (uint64_t(1) << kBits) - 1;
    for (uint32_t f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch, p += bytes) {
            // The counter rises by one per sample across the channels: frame 103, channel 1 holds
            // 103 * 2 + 1 = 207. The mask wraps the expected value to 0 after 16777215.
            const uint64_t want = ((m_delivered + f) * uint64_t(channels) + uint64_t(ch)) & mask;
            uint64_t got = 0;
            // Takes the most significant byte first, p[0] if big-endian and p[2] if little-endian:
            // 207 arrives as 00 00 CF or CF 00 00.
            for (int b = 0; b < bytes; ++b)
                got |= uint64_t(p[big ? b : bytes - 1 - b]) << (8 * (bytes - 1 - b));
            if (got != want)
                return fail(QStringLiteral("connection %1: frame %2 channel %3 holds %4, not %5")
                                .arg(m_sessions)
                                .arg(m_delivered + f)
                                .arg(ch)
                                .arg(got)
                                .arg(want));
        }
    }
    // Moves on only after the whole chunk matched, as it is the base for the next chunk's number
    // and values.
    m_delivered += frames;
    m_lastDataAt = elapsedMs();
}

void SoakLogger::onError(const QString& text)
{
    if (hasFailed() || m_ending)
        return;
    m_connected = false;
    m_dropTimer.stop();
    if (m_pendingDrops == 0)
        return fail(QStringLiteral("the stream ended unannounced: %1").arg(text));
    --m_pendingDrops;
    ++m_drops;
    endSession();
    m_reconnectSince = elapsedMs();
    QTimer::singleShot(randomBetween(200, 1500), this, &SoakLogger::startSession);
}

void SoakLogger::scheduleDrop()
{
    if (hasFailed() || m_ending || !m_connected)
        return;
    // Counted before the command is sent, because the stream's error may arrive before the
    // simulator's answer and onError would take it for an unannounced end.
    ++m_pendingDrops;
    m_sim.send(QStringLiteral("stream drop %1").arg(kSerial), [this](bool ok, const QString& text) {
        if (!ok)
            return fail(QStringLiteral("simulator: stream drop: %1").arg(text));
        // Nothing to drop (between two connections): no loss will follow.
        if (text.trimmed().toInt() == 0)
            --m_pendingDrops;
    });
}

// If the writer went from file A to file B, A is verified and cleared first, then B becomes the
// current file. If it closed A and opened nothing, only the first step applies.
void SoakLogger::followFiles()
{
    const PelWavWriter& w = m_logger->writer();
    const QString name = QString::fromStdString(w.outputFileName());
    if (!m_currentFile.isEmpty() && (!w.isFileOpen() || name != m_currentFile)) {
        verifyFile(m_currentFile);
        m_currentFile.clear();
    }
    if (w.isFileOpen() && m_currentFile.isEmpty()) {
        if (m_recent.contains(name))
            return fail(QStringLiteral("%1 was written again: the samples it held are lost").arg(name));
        m_currentFile = name;
    }
}

// Relies on m_logged being the number of frames in this connection's earlier files, so files must
// be verified once each and in the order written.
void SoakLogger::verifyFile(const QString& name)
{
    if (hasFailed())
        return;
    const QString path = QDir(m_outDir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 cannot be read: %2").arg(name, f.errorString()));
    const QByteArray bytes = f.readAll();
    f.close();
    const char* b = bytes.constData();
    if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("%1 is not a WAV file").arg(name));
    // The RIFF size leaves out the tag and the size field, 8 bytes together: a file of 1920044
    // bytes must state 1920036.
    if (le32(b + 4) != uint32_t(bytes.size() - 8))
        return fail(
            QStringLiteral("%1: RIFF size %2 for a file of %3 bytes").arg(name).arg(le32(b + 4)).arg(bytes.size()));
    int channels = 0, bits = 0;
    qint64 dataAt = -1, dataSize = 0;
    // Walks the chunks instead of assuming a fixed header length; unknown chunks are passed over.
    for (qint64 at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(b + at + 4);
        if (std::memcmp(b + at, "fmt ", 4) == 0 && size >= 16) {
            // Offsets count from the chunk's tag: 8 bytes of tag and size, then the channel count
            // at 2 and the bits per sample at 14.
            channels = int(le16(b + at + 10));
            bits = int(le16(b + at + 22));
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            dataAt = at + 8;
            dataSize = size;
        }
        // Chunks are padded to an even length that the size does not include: a size of 5 moves on
        // by 14 bytes.
        at += 8 + qint64(size) + (size & 1);
    }
    if (channels != kChannels || bits != kBits)
        return fail(QStringLiteral("%1: %2 channels of %3 bits").arg(name).arg(channels).arg(bits));
    // 2 * 24 / 8 = 6 bytes. The check above rules out zero, by which the remainder below would
    // divide.
    const int frameBytes = channels * bits / 8;
    if (dataAt < 0 || dataAt + dataSize > bytes.size() || dataSize % frameBytes != 0)
        return fail(
            QStringLiteral("%1: a data chunk of %2 bytes in a file of %3").arg(name).arg(dataSize).arg(bytes.size()));
    const uint64_t frames = uint64_t(dataSize / frameBytes);
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b + dataAt);
    for (uint64_t n = 0; n < frames; ++n) {
        for (int ch = 0; ch < channels; ++ch, p += bits / 8) {
            // After a first file of 320000 frames, frame 0 of the second must hold 640000 and
            // 640001.
            const uint64_t want = ((m_logged + n) * uint64_t(channels) + uint64_t(ch)) & mask;
            uint64_t got = 0;
            // Samples are stored in the device's byte order, as they came.
            const int n8 = bits / 8;
            for (int k = 0; k < n8; ++k)
                got |= uint64_t(p[m_bigEndian ? k : n8 - 1 - k]) << (8 * (n8 - 1 - k));
            if (got != want)
                return fail(QStringLiteral("%1: frame %2 channel %3 holds %4, expected %5 (frame %6 of the connection)")
                                .arg(name)
                                .arg(n)
                                .arg(ch)
                                .arg(got)
                                .arg(want)
                                .arg(m_logged + n));
        }
    }
    m_logged += frames;
    m_framesVerified += frames;
    ++m_files;
    m_recent.append(name);
    // Bounds the disk space used; followFiles can recognise a reused name only while it is in this
    // list.
    while (m_recent.size() > kKeepFiles)
        QFile::remove(QDir(m_outDir).filePath(m_recent.takeFirst()));
}

void SoakLogger::watch()
{
    if (hasFailed() || m_ending)
        return;
    if (timeUp())
        return end();
    const qint64 now = elapsedMs();
    // m_connected is set as soon as the stream is requested, so a connection that never delivers
    // is caught by this 5 s limit.
    if (m_connected && now - m_lastDataAt > 5000)
        fail(QStringLiteral("no samples for %1 s on connection %2").arg((now - m_lastDataAt) / 1000).arg(m_sessions));
    else if (!m_connected && now - m_reconnectSince > 10000)
        fail(QStringLiteral("not connected again after %1 s").arg((now - m_reconnectSince) / 1000));
}

void SoakLogger::report()
{
    say(QStringLiteral(
        "%1 connections, %2 announced drops, %3 files verified, %4 s of samples, %5 frames in this connection")
            .arg(m_sessions)
            .arg(m_drops)
            .arg(m_files)
            .arg(m_framesVerified / kRate)
            .arg(m_delivered));
}

void SoakLogger::end()
{
    if (m_ending)
        return;
    m_ending = true;
    m_dropTimer.stop();
    m_watchdog.stop();
    // Nothing may reach the logger once it is stopped.
    disconnect(m_controller.get(), nullptr, this, nullptr);
    disconnect(m_controller.get(), nullptr, m_logger.get(), nullptr);
    if (m_connected)
        m_controller->stopStream();
    // If the run ends between two connections, onError has already closed the session; this call
    // then finds no current file and equal counts.
    endSession();
    if (hasFailed())
        return;
    // The first drop is due after at most 45 s, so only a run shorter than a minute may pass
    // without one.
    if (m_drops == 0 && options().minutes >= 1)
        return fail(QStringLiteral("no drop happened"));
    report();
    say(QStringLiteral("passed"));
    finish();
}
