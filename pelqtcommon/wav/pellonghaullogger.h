// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevstreamcontroller.h"
#include "pelwavlogger.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

// Logs the live stream of one recorder (or one array) into WAV files for as
// long as it is left running, days if need be: when the stream drops or
// falls silent the current file is closed as a valid file, the stream is
// connected again after a pause that doubles while nothing comes back, and
// the samples go on into new files, with what was missed in between
// counted. It ends by itself only when a stream never delivered, the
// recorder ended or refused the stream, or the files cannot be written.
//
// It says what happens through its signals and leaves the words to the
// program showing them.
class PELQTCOMMON_EXPORT PelLongHaulLogger : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The recorder; empty leaves the stream controller's own.
        QString address;
        QString outDir;
        // Files go into a subfolder of outDir named by the recorder's serial
        // (its address when the stream names none).
        bool folderPerSerial = false;
        int length = 60; // seconds a file holds at most
        QString prefix = QStringLiteral("WAV");
        double silenceSeconds = 5;
        // Stop at the first drop instead of connecting again.
        bool once = false;
        // Unless `once`, a first connection that fails is tried again like
        // a lost one (a recorder still starting up refuses for a while);
        // otherwise it ends the run as unreachable.
        bool waitForRecorder = false;
        // The pause before the first new try, doubled up to the last.
        int firstRetryMs = 1000;
        int lastRetryMs = 30000;
    };

    enum class Cause
    {
        Dropped, // the connection broke; the error says how
        Silent, // no data for silenceSeconds
    };
    Q_ENUM(Cause)

    enum class End
    {
        None, // not ended (yet)
        Stopped, // by stop()
        EndedByRecorder, // on purpose, with a notification of success
        Refused, // with any other notification
        Unreachable, // the first connection failed
        NoData, // a clean end, but no sample ever came
        LostBeforeData, // dropped or silent before any sample came
        Dropped, // dropped or silent with `once`
        FolderFailed, // the serial's folder could not be made
        WriteFailed, // the files could not be written
        BadFormat, // the stream's format cannot be logged
    };
    Q_ENUM(End)

    // The stream controller may be shared with others watching the stream;
    // it must outlive the logger.
    PelLongHaulLogger(NevStreamController& stream, const Options& options, QObject* parent = nullptr);
    ~PelLongHaulLogger() override;

    void start();
    // Closes the current file and ends the run.
    void stop();

    const Options& options() const { return m_options; }
    bool isRunning() const { return m_running; }
    End end() const { return m_end; }
    // A clean end (by stop() or by the recorder, data having come).
    bool endedWell() const { return m_end == End::Stopped || m_end == End::EndedByRecorder; }
    // Where the files go; with folderPerSerial known from the first event
    // header on.
    QString folder() const { return m_folder; }
    // The file being written (or the last one), empty before the first.
    QString currentFile() const;
    uint32_t fileSeconds() const;
    // Since start().
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    bool everHadData() const { return m_everData; }
    bool everConnected() const { return m_everConnected; }
    int gapCount() const { return m_gaps; }
    double gapSeconds() const { return m_gapSeconds; }

    // "1.5 s", as lengths of silence and gaps are shown.
    static QString secondsText(double seconds);
    // The present moment as the status lines of a long run give it, in UTC
    // whatever the machine's zone: "2026-12-21 06:30:00 UTC".
    static QString timeStamp();

signals:
    // Before each connection attempt, `again` for all but the first.
    void connecting(bool again);
    void streamStarted();
    // The recorder's own words about its stream.
    void streamStatus(const QString& text);
    // The writer's line: file, length so far and length at most.
    void fileStatus(const QString& text);
    void unreachable(const QString& error);
    // The current file is closed. retryMs is the pause before the next try;
    // 0 when the run ends here (end() then says why).
    void streamLost(PelLongHaulLogger::Cause cause, const QString& error, int retryMs);
    // A try failed; also the first, with waitForRecorder (everConnected()
    // tells which).
    void reconnectFailed(const QString& error, int retryMs);
    // Samples again after a loss, and the length of stream missed.
    void dataResumed(double missedSeconds);
    // folderGone: the folder the files went into no longer exists, which
    // the writer's own text cannot tell.
    void writeFailed(const QString& text, bool folderGone);
    // Why the stream's format cannot be logged; the run ends (BadFormat).
    void formatRefused(const QString& text);
    // A file reached the 4 GiB a WAV file holds; the samples go on in the
    // next (file names without folder).
    void fileContinued(const QString& previous, const QString& next);
    void finished(PelLongHaulLogger::End end);

private:
    void onHeader(std::shared_ptr<NevStreamEventHeaderPayload> header);
    void onData(const std::shared_ptr<NevStreamDataPayload>& data);
    void onError(const QString& text);
    void onNotify(std::shared_ptr<NevStreamNotifyPayload> notify);
    void onStarted();
    bool openLogger(const NevStreamEventHeaderPayload& header);
    void checkSilence();
    void lost(Cause cause, const QString& error);
    void reconnect();
    void backOff();
    void closeGap(uint64_t firstSeq, uint32_t rate);
    void finish(End end);

    NevStreamController& m_stream;
    Options m_options;
    std::unique_ptr<PelWavLogger> m_logger;
    QList<QMetaObject::Connection> m_wires;
    QString m_folder;
    QTimer m_watch;
    QTimer m_retry;
    int m_retryMs;
    bool m_running = false;
    End m_end = End::None;
    QElapsedTimer m_clock;
    qint64 m_lastDataMs = 0;
    bool m_connected = false; // the current connection was opened
    bool m_everConnected = false;
    bool m_triedBefore = false; // a try failed before the first connection
    bool m_dataSinceConnect = false;
    bool m_everData = false;

    // Where the stream stood when it was lost, to measure the gap.
    struct Gap
    {
        qint64 startMs = 0;
        uint64_t endSeq = 0;
        uint32_t rate = 0;
    };
    std::optional<Gap> m_gap; // while no data has come back
    int m_gaps = 0;
    double m_gapSeconds = 0;
    // The stream's position: last event header and frames since.
    uint64_t m_seq = 0;
    uint64_t m_framesSinceHeader = 0;
    uint32_t m_rate = 0;
};
