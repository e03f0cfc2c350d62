// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "pelwavwriter.h"

#include "nevwavsetupchunk.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

// "hh:mm:ss", the hours in at least two digits: 3725 gives 01:02:05.
namespace Pel {
PELQTCOMMON_EXPORT std::string secondsToLenStr(int seconds);
} // namespace Pel
using Pel::secondsToLenStr;

// Records the live stream of one device (or one array) into WAV files of
// at most maxLength seconds in one folder. Connect a stream controller's
// eventHeader and streamData signals to the two handlers. Files are named
// <prefix>_YYYYMMDD_HHMMSS.wav after the time of the event header that
// opens them.
class PELQTCOMMON_EXPORT PelWavLogger : public QObject
{
    Q_OBJECT

public:
    explicit PelWavLogger(
        int maxLength = 60, const QString& outputDir = ".", QString filePrefix = "WAV", QObject* parent = nullptr);

    int maxLength() const { return m_maxLength; }
    QString outputDir() const { return m_outputDir; }
    QString filePrefix() const { return m_filePrefix; }
    const PelWavWriter& writer() const { return m_writer; }
    // The most a file's RIFF size may count, below the 4 GiB of its field
    // only for tests (PelWavWriter::setSizeLimit).
    void setFileSizeLimit(uint32_t bytes) { m_writer.setSizeLimit(bytes); }

public slots:
    void handleWavEventHdr(std::shared_ptr<NevStreamEventHeaderPayload> header);
    // By reference, as is the status text below: a fast stream brings a
    // payload for every 1.4 KB, and a copy of either costs two atomic
    // operations, a tenth of the time the logger spends on the payload.
    void handleWavData(const std::shared_ptr<NevStreamDataPayload>& payload);
    // Closes the current file.
    void stopLogging();

signals:
    void loggingStopped();
    // For every payload; the text changes about once a second.
    void loggingStatusMsg(const QString& msg);
    void loggingFailed(QString msg);
    // The stream's format cannot be logged: impossible for a WAV file, or
    // changing at most headers. Logging has stopped (loggingStopped follows).
    void formatRefused(const QString& msg);
    // The file `previous` holds the 4 GiB a WAV file can, and the samples go
    // on in `next` without one lost.
    void fileContinued(const QString& previous, const QString& next);

private:
    void send(PelWavEventData* record);
    void writeError();
    void refuseFormat(const QString& why);
    // Whether the sample format changed at too many of the last headers.
    bool flapping(const NevWavSetupChunk& wav);
    const QString& statusText();

    PelWavWriter m_writer;
    QString m_filePrefix;
    int m_maxLength;
    QString m_outputDir;
    QString m_status;
    std::string m_statusFile;
    uint32_t m_statusLength = 0;
    int m_statusMax = 0;
    int m_continuations = 0;
    // The format of the last header, and one bit per header (newest
    // lowest) for whether it changed the format.
    bool m_haveFormat = false;
    uint32_t m_rate = 0;
    uint8_t m_bits = 0;
    int16_t m_gain = 0;
    bool m_bigEndian = false;
    uint32_t m_changes = 0;
};
