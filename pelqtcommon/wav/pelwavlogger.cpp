// SPDX-License-Identifier: MIT
#include "pelwavlogger.h"

#include "nevdiagnostics.h"

#include "nevutil.h"
#include "pelwavdatachunk.h"
#include "pelwavinfodatahci.h"
#include "pelwavsetupdata.h"

#include <cstdio>
#include <iostream>
#include <utility>

namespace {
// Turns the headers and sample payloads of one live stream into records for the writer it owns,
// and reports the outcome as signals. A header gives an INFO record and then a setup record, a
// payload gives one data record; they pass through send(), and the handlers look at the writer's
// error code afterwards. writeError() and refuseFormat() give the reason first and end with
// loggingStopped. No stopped flag is kept here: a header or payload that arrives after a stop is
// handled like one before it.
const char advice[] = "\nPlease ensure that there is space on the disk and that you have permission to write to the "
                      "destination directory.";
// A recorder that changes its format at this many of its last
// flapWindow headers (one a second) is not one whose files can be used.
const int flapChanges = 5;
const int flapWindow = 10;
} // namespace

// The hours do not wrap at a day: 90000 gives 25:00:00.
std::string Pel::secondsToLenStr(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

// A negative maxLength reaches the writer as 0, while maxLength() still returns the value as
// given.
PelWavLogger::PelWavLogger(int maxLength, const QString& outputDir, QString filePrefix, QObject* parent)
    : QObject(parent)
    , m_writer(unsigned(maxLength > 0 ? maxLength : 0), outputDir.toUtf8().toStdString())
    , m_filePrefix(std::move(filePrefix))
    , m_maxLength(maxLength)
    , m_outputDir(outputDir)
{ }

void PelWavLogger::send(PelWavEventData* record)
{
    // One dispatch may not finish a record, so the same event goes back to the writer until it is
    // marked handled. The record stays the caller's and must live until this returns; errors are
    // left to the caller to look up.
    WavStreamEvent ev(record);
    while (!ev.handled)
        m_writer.dispatch(&ev);
}

void PelWavLogger::writeError()
{
    const WavWriteErr code = m_writer.errorCode();
    if (code == WavErrFormat) {
        refuseFormat(QStringLiteral("The recorder streams %1, which no WAV file can hold; nothing was written.")
                         .arg(QString::fromStdString(m_writer.lastFormatProblem())));
        return;
    }
    QString text = QString::fromUtf8(PelWavWriter::errorStr(code).c_str());
    // Every name of that second is taken: the disk is not to blame.
    if (code == WavErrNames)
        text += QStringLiteral(" %1 and up to %2 numbered variants exist in %3.")
                    .arg(QString::fromStdString(m_writer.outputFileName()))
                    .arg(PelWavWriter::MaxNameNumber - 1)
                    .arg(m_outputDir);
    else
        text += advice;
    // The reason goes out before the file is finished and before loggingStopped, so a receiver
    // knows why by the time it hears of the stop.
    emit loggingFailed(text);
    m_writer.finishFile();
    emit loggingStopped();
}

void PelWavLogger::refuseFormat(const QString& why)
{
    emit formatRefused(why);
    m_writer.reset();
    emit loggingStopped();
}

// Updates the history as well as reading it, so it must run exactly once per header. The first
// header has nothing to differ from and never counts as a change. When every header changes the
// format, the sixth is the first refused. A refusal does not clear the history: after those five
// changes in a row, five steady headers are still refused and the sixth passes.
bool PelWavLogger::flapping(const NevWavSetupChunk& wav)
{
    const bool changed = m_haveFormat &&
        (wav.sampleRate() != m_rate || wav.bitDepth() != m_bits || int16_t(wav.gain()) != m_gain ||
            wav.isBigEndian() != m_bigEndian);
    m_haveFormat = true;
    m_rate = wav.sampleRate();
    m_bits = wav.bitDepth();
    m_gain = int16_t(wav.gain());
    m_bigEndian = wav.isBigEndian();
    // The newest header enters at bit 0 and the mask, 0x3FF for a window of 10, drops the one that
    // is now eleventh.
    m_changes = ((m_changes << 1) | (changed ? 1u : 0u)) & ((1u << flapWindow) - 1);
    int count = 0;
    // Each pass clears the lowest set bit, so the passes count the changes: 1010 becomes 1000,
    // then 0, which makes 2.
    for (uint32_t bits = m_changes; bits; bits &= bits - 1)
        ++count;
    return count >= flapChanges;
}

void PelWavLogger::handleWavEventHdr(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (!header)
        return;
    const std::shared_ptr<const NevWavSetupChunk> wav = header->streamSetupChunk().wavSetup();
    if (!wav) {
        if (NevDiagnostics::enabled())
            NevDiagnostics::out()
                << "WARNING: Event header contains no wav setup chunk. Wav Logger may be connected to the wrong stream."
                << std::flush;
        return;
    }
    // Time, name and sequence number come from the event key; a header
    // without one cannot place its data.
    const std::shared_ptr<const NevEventKeyChunk> key = header->eventKey();
    if (!key) {
        if (NevDiagnostics::enabled())
            NevDiagnostics::out() << "WARNING: Event header contains no event key. Header skipped." << std::endl;
        return;
    }

    // Asked only after the checks above, so a header skipped there leaves the history as it was.
    if (flapping(*wav)) {
        refuseFormat(QStringLiteral("The recorder changed its sample format at %1 of its last %2 headers (now %3 Hz, "
                                    "%4 bit, gain %5, %6): its files would be a second each.")
                         .arg(flapChanges)
                         .arg(flapWindow)
                         .arg(wav->sampleRate())
                         .arg(wav->bitDepth())
                         .arg(int16_t(wav->gain()))
                         .arg(wav->isBigEndian() ? QStringLiteral("big-endian") : QStringLiteral("little-endian")));
        return;
    }

    const uint8_t n = header->numChannels();
    // Refused before a file is made. 8-bit samples would fit a file, but
    // as unsigned values, which the stream's are not.
    const unsigned bits = wav->bitDepth();
    // formatProblem() is asked only about the three depths that pass; an empty text means the
    // format fits.
    const std::string problem = bits != 16 && bits != 24 && bits != 32
        ? std::to_string(bits) + "-bit samples (the recorders send 16, 24 or 32 bits)"
        : PelWavWriter::formatProblem(wav->sampleRate(), bits, n);
    if (!problem.empty()) {
        refuseFormat(QStringLiteral("The recorder streams %1, which no WAV file can hold; nothing was written.")
                         .arg(QString::fromStdString(problem)));
        return;
    }
    PelWavInfoDataHCI info(n);
    info.setNumChannels(n);
    const time_t t = time_t(key->timeStamp());
    // The same time stamp gives the created time and the file name, so the two agree.
    info.setTime(int(key->timeStamp()));
    info.setCreator("PelWavLoggerV0  ");
    info.setFilename(NevUtil::dateTimeFname(m_filePrefix.toUtf8().toStdString() + "_", t));
    const auto scaling = header->amplScalingChunks();
    if (!scaling.empty()) {
        // Widened to 64 bits before subtracting, so that two far extremes cannot overflow. The
        // peak is half the range, scaled by a million: -3000000 to 3000000 is a range of 6000000
        // and gives 3.0. Only the first scaling chunk counts.
        const int64_t range = int64_t(scaling.front()->maxAmplitude()) - scaling.front()->minAmplitude();
        info.setVoltsPk(float(range) / 2000000.0f);
    }
    info.setSeqNum(key->seqNum());

    const auto devices = header->deviceInfoChunks();
    const auto status = header->streamStatusChunks();
    // Channels count from 1 and the lists from 0. A list shorter than the channel count leaves the
    // remaining channels without its values.
    for (unsigned k = 1; k <= n; ++k) {
        if (k - 1 < devices.size()) {
            const auto& d = devices[k - 1];
            info.setDeviceType(uint8_t(d->model()), uint8_t(k));
            info.setSerialNo(d->serialNo(), uint8_t(k));
            // The signed cast keeps a negative value's bit pattern in the unsigned field: -1690
            // becomes -169, stored as 65367.
            info.setSensitivity(uint16_t(int16_t(d->sensitivity() / 10)), uint8_t(k));
        }
        if (k - 1 < status.size()) {
            info.setTemperature(status[k - 1]->temperature(), uint8_t(k));
            info.setHumidity(status[k - 1]->humidity(), uint8_t(k));
        }
    }
    // Index 0 describes the array's master; its channels keep 1 to n.
    if (header->isArray()) {
        const auto master = header->arrayMasterInfo();
        info.setDeviceType(uint8_t(master->model()), 0);
        info.setSerialNo(master->serialNo(), 0);
    }
    // INFO must go before the setup record, because the writer creates the file on it.
    send(&info);

    PelWavSetupData setup;
    setup.setBitDepth(wav->bitDepth());
    setup.setGain(int16_t(wav->gain()));
    setup.setSampleRate(wav->sampleRate());
    setup.setBigEndian(wav->isBigEndian());
    send(&setup);

    if (m_writer.errorCode() != WavErrNone)
        writeError();
}

void PelWavLogger::handleWavData(const std::shared_ptr<NevStreamDataPayload>& payload)
{
    // A raw pointer, good only while the payload keeps its chunk. A payload without data skips to
    // the status message.
    const NevStreamDataChunk* data = payload ? payload->data().get() : nullptr;
    if (data) {
        PelWavDataChunk chunk;
        chunk.setBitDepth(data->bitDepth());
        chunk.setBigEndian(data->isBigEndian());
        chunk.setNumChannels(data->numChannels());
        chunk.setNumSamples(data->numSamples());
        chunk.setSampleNum(data->sampleNum());
        // The writer only reads through the pointer.
        chunk.setData(const_cast<uint8_t*>(data->data()));
        // Never let the writer read past the bytes the chunk holds.
        if (chunk.dataSize() <= data->dataSize())
            send(&chunk);
        // Compared after send(), which is where the writer can move on to a next file, and before
        // the error check, so a continuation is announced even if the same payload then fails.
        if (m_writer.continuations() != m_continuations) {
            m_continuations = m_writer.continuations();
            emit fileContinued(
                QString::fromStdString(m_writer.continuedFrom()), QString::fromStdString(m_writer.outputFileName()));
        }
        if (m_writer.errorCode() != WavErrNone)
            writeError();
    }
    emit loggingStatusMsg(statusText());
}

// The text changes about once a second; payloads come by the thousand.
const QString& PelWavLogger::statusText()
{
    const uint32_t length = m_writer.length();
    const int maxLength = m_writer.maxLength();
    // A null text means none was built yet. The file name is compared last, after the cheaper
    // numbers.
    if (m_status.isNull() || length != m_statusLength || maxLength != m_statusMax ||
        m_writer.outputFileName() != m_statusFile) {
        m_statusLength = length;
        m_statusMax = maxLength;
        m_statusFile = m_writer.outputFileName();
        m_status = QString::fromUtf8(("Current File: " + m_statusFile + " Length: " + secondsToLenStr(int(length)) +
            "/" + secondsToLenStr(maxLength))
                                         .c_str());
    }
    return m_status;
}

void PelWavLogger::stopLogging()
{
    // An error already there before the reset is not reported a second time; only one that the
    // reset itself brings up is.
    const WavWriteErr before = m_writer.errorCode();
    // Back to waiting for a first header as well: a writer left in the
    // middle of a file would take the first header of a restarted stream
    // for a gap and drop that header's second of samples.
    m_writer.reset();
    // A file whose sizes could not be written is not a clean stop.
    if (before == WavErrNone && m_writer.errorCode() != WavErrNone)
        emit loggingFailed(QString::fromUtf8(PelWavWriter::errorStr(m_writer.errorCode()).c_str()) + advice);
    emit loggingStopped();
}
