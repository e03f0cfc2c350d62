#pragma once

#include "pelqtcommonexport.h"

#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "pelwavwriter.h"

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
    PelWavLogger(int maxLength = 60, QString outputDir = ".", QString filePrefix = "WAV",
                 QObject* parent = nullptr);

    int maxLength() const { return m_maxLength; }
    QString outputDir() const { return m_outputDir; }
    QString filePrefix() const { return m_filePrefix; }
    const PelWavWriter& writer() const { return m_writer; }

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

private:
    void send(PelWavEventData* record);
    void writeError();
    const QString& statusText();

    PelWavWriter m_writer;
    QString m_filePrefix;
    int m_maxLength;
    QString m_outputDir;
    QString m_status;
    std::string m_statusFile;
    uint32_t m_statusLength = 0;
    int m_statusMax = 0;
};
