#pragma once

#include "nevstreamcontroller.h"
#include "pelwavlogger.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// One run of logging a recorder's live stream into WAV files, meant to be
// left running for days: when the stream drops or goes silent the current
// file is closed, the user is told, and the session connects again with a
// growing pause and goes on in new files, counting what was missed. It
// ends by itself only when the recorder never delivers, ends the stream
// on purpose or the files cannot be written.
class LogSession : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString address;
        QString outDir;
        int length = 60; // seconds a file holds at most
        QString prefix = QStringLiteral("WAV");
        double silenceSeconds = 5;
    };

    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;

    // The stream controller is shared with whoever else watches the stream
    // (the live pictures); it must outlive the session.
    LogSession(NevStreamController& stream, const Options& options, QObject* parent = nullptr);
    ~LogSession() override;

    void start();
    // Closes the current file and ends the session.
    void stop();

    bool isRunning() const { return m_running; }
    // What it is doing now, in the user's words.
    QString status() const { return m_status; }
    // The file being written (or the last one), empty before the first.
    QString currentFile() const;
    uint32_t fileSeconds() const;
    int maxLength() const { return m_options.length; }
    // Since start().
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    bool everHadData() const { return m_everData; }
    int gapCount() const { return m_gaps; }
    double gapSeconds() const { return m_gapSeconds; }

signals:
    void statusChanged(const QString& status);
    // Something the user should read in the log: a drop, a failure.
    void problem(const QString& text);
    // The session has ended (by stop() or by itself); ok is false when it
    // ended on a failure, said by problem() just before.
    void finished(bool ok);

private:
    void onHeader(std::shared_ptr<NevStreamEventHeaderPayload> header);
    void onData(std::shared_ptr<NevStreamDataPayload> data);
    void onError(const QString& text);
    void onNotify(std::shared_ptr<NevStreamNotifyPayload> notify);
    void checkSilence();
    void lost(const QString& why);
    void reconnect();
    void closeGap(uint64_t firstSeq, uint32_t rate);
    void finish(bool ok);
    void setStatus(const QString& text);
    QString stamp() const;

    NevStreamController& m_stream;
    Options m_options;
    std::unique_ptr<PelWavLogger> m_logger;
    QList<QMetaObject::Connection> m_wires;
    QTimer m_watch;
    QTimer m_retry;
    QElapsedTimer m_clock;
    qint64 m_lastDataMs = 0;
    int m_retryMs = FirstRetryMs;
    bool m_running = false;
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_dataSinceConnect = false;
    bool m_everData = false;
    QString m_status;

    // Where the stream stood when it was lost, to measure the gap.
    bool m_gapOpen = false;
    qint64 m_gapStartMs = 0;
    uint64_t m_gapEndSeq = 0;
    uint32_t m_gapRate = 0;
    int m_gaps = 0;
    double m_gapSeconds = 0;
    uint64_t m_seq = 0;
    uint64_t m_framesSinceHeader = 0;
    uint32_t m_rate = 0;
};
