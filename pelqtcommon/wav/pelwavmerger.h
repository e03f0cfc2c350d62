// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelwavwriter.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <utility>

class PelWavFile;
class PelWavInfoDataHCI;
class PelWavSetupData;

// Merges single-channel recordings of several devices into multi-channel
// files, one per time slot of fileLength() minutes, one channel per device
// in the order of the channel numbers given to the devices. Every input's
// samples land at their true time within the slot (its name's second, and
// the part of a second its first sample number says), silence wherever a
// channel has nothing; an input reaching into the next slot goes on there.
// Builds a plan from the files' names and headers, logs it and every step
// to MERGELOG_<time>.txt in the output folder, and runs inside
// startMerge(), letting the event loop run between passes so that an
// abort request gets through.
class PELQTCOMMON_EXPORT PelWavMerger : public QObject
{
    Q_OBJECT

public:
    explicit PelWavMerger(QObject* parent = nullptr);
    ~PelWavMerger() override;

    void addFile(const QString& fileName);
    void removeFile(const QString& fileName);
    QStringList fileList() const { return m_fileNames; }
    int numFiles() const { return m_fileNames.size(); }

    void setChannels(const QList<quint16>& serials);
    void setChannelDevice(quint8 channel, quint16 serial);
    QList<quint16> getChannels() const { return m_channelDevices.values(); }
    // The lowest channel of the device, or 0 when it has none.
    quint8 deviceChannel(quint16 serial) const;

    int fileLength() const { return m_fileLength; }
    void setFileLength(int minutes) { m_fileLength = minutes; }
    QDateTime startTime() const { return m_startTime; }
    void setStartTime(QDateTime t) { m_startTime = std::move(t); }
    QDateTime endTime() const { return m_endTime; }
    void setEndTime(QDateTime t) { m_endTime = std::move(t); }
    QString outputDir() const { return m_outputDir; }
    void setOutputDir(QString dir) { m_outputDir = std::move(dir); }

    void startMerge();
    void abortMerge() { m_abortFlag = true; }

    // Path of the log of the last merge started.
    QString logFileName() const;
    // Slots of the plan that have files to merge, one output file each.
    int slotCount() const;
    // Input files of the last plan that could not be merged: unreadable,
    // given twice, empty, or of another format than their slot asks. Files
    // outside the time range or of devices without a channel were not
    // asked for and are not counted.
    int rejectedCount() const { return m_rejected; }
    // Why, a sentence of the log for each, ending with the file's name.
    QStringList rejections() const { return m_rejections; }
    // Inputs that hold fewer samples than their headers declare: merged as
    // far as they go.
    QStringList shortFiles() const { return m_shortFiles; }

    // The most sample bytes one output file takes before the slot goes on
    // in a next file: what a WAV file's 32-bit sizes can count, unless
    // lowered (by tests that cannot write 4 GiB).
    qint64 outputDataLimit() const { return m_outputDataLimit; }
    void setOutputDataLimit(qint64 bytes) { m_outputDataLimit = bytes; }

    // "<name>_yyyyMMdd_hhmmss": the UTC start; invalid without both parts.
    static QDateTime datetimeFromFname(const QString& baseName);
    // The last four characters of the first part, as a number.
    static quint16 serialFromFname(const QString& baseName);

signals:
    void mergeComplete();
    void mergeStatusMsg(QString status);
    void mergeAborted();
    void mergeFailed(QString reason);
    void mergeProgress(uint8_t percent);

private:
    // A run of one input's samples within one slot.
    struct Placement
    {
        PelWavFile* file;
        qint64 fileFrame; // first frame taken from the file
        qint64 slotFrame; // where it lands, counted from the slot's start
        qint64 frames;
    };
    using ChannelFiles = QMap<quint8, QList<Placement>>;

    // Creates the log new, never through a name that exists; false (and
    // m_logError) when it cannot.
    bool initLog();
    void buildMergePlan();
    void writePlanSummary();
    void runMergePlan();
    // Returns false when the merge has to end.
    bool mergeSlot(qint64 slot, const ChannelFiles& channels);
    // Places the file's frames [0, frames) starting at startFrame of the
    // merge; false (logged) when a slot it reaches has another format.
    bool place(PelWavFile* file, quint8 channel, qint64 startFrame, qint64 frames);
    QDateTime slotStart(qint64 slot) const { return m_startTime.addSecs(slot * m_fileLength * 60); }
    // Opens the next output file at the given second; false on a write error.
    bool openOutput(PelWavInfoDataHCI* info, const PelWavSetupData& setup, qint64 t, QString* written);
    bool send(PelWavEventData* record);
    void writeError();
    void log(const QString& msg);
    void reject(const QString& msg);
    bool isOpen(const QString& fileName) const;

    QMap<qint64, ChannelFiles> m_mergePlan;
    // The file that decides a slot's format: the first one placed in it.
    QMap<qint64, const PelWavFile*> m_slotFormat;
    QStringList m_fileNames;
    QList<PelWavFile*> m_openFiles;
    QMap<quint8, quint16> m_channelDevices;
    PelWavWriter m_writer;
    int m_fileLength = 0;
    QString m_outputDir;
    QFile* m_logFile = nullptr;
    QTextStream m_logStream;
    // The local time each log line begins with, made once a second: the
    // zone is looked up again at every conversion.
    qint64 m_stampSecs = -1;
    QString m_stamp;
    QDateTime m_startTime;
    QDateTime m_endTime;
    bool m_abortFlag = false;
    int m_rejected = 0;
    QStringList m_rejections;
    QStringList m_shortFiles;
    qint64 m_outputDataLimit = qint64(UINT32_MAX);
    QString m_logError; // why the log could not be created
    QString m_logPath; // an open descriptor's QFile has no name
};
