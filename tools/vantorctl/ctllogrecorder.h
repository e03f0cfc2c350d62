#pragma once

#include "nevstreamcontroller.h"
#include "pelwavlogger.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Logs the stream of one recorder for `vantorctl log` over a long haul:
// when the stream drops or goes silent it closes the current file, says
// so, connects again with a growing pause and goes on in new files,
// counting what was missed. A recorder that never delivers, refuses the
// stream or cannot be written for ends with the matching exit status.
class CtlLogRecorder : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString outDir;
        // Files go into a subfolder of outDir named by the recorder's serial.
        bool folderPerSerial = false;
        int length = 60;
        QString prefix = QStringLiteral("WAV");
        double silenceSeconds = 5;
        // Stop at the first drop instead of connecting again.
        bool once = false;
        // How long each connection to the stream port may take.
        int connectTimeoutMs = NevStreamController::DEFAULT_CONNECT_TIMEOUT_MS;
    };

    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;

    CtlLogRecorder(const QString& address, const Options& options, QObject* parent = nullptr);

    void start();
    // Closes the current file; the end of the run (Ctrl-C).
    void stop();

    QString address() const { return m_address; }
    bool isDone() const { return m_done; }
    int exitCode() const { return m_exitCode; }
    // "Current File: ..." while logging, else what it is waiting for.
    QString status() const { return m_status; }
    // The folder the files went into, once the first event header named it.
    QString folder() const { return m_folder; }
    // The last file written, empty when none was created.
    QString lastFile() const;
    uint32_t lastFileSeconds() const;
    bool everHadData() const { return m_everData; }
    int gapCount() const { return m_gaps; }
    double gapSeconds() const { return m_gapSeconds; }

signals:
    void statusChanged();
    // A line for standard output ("Stream started, waiting for data...").
    void progress(QString text);
    // A line for standard error, without the "vantorctl: log: " prefix.
    void problem(QString text);
    void finished();

private:
    void onHeader(std::shared_ptr<NevStreamEventHeaderPayload> header);
    void onData(std::shared_ptr<NevStreamDataPayload> data);
    void onError(QString text);
    void onNotify(std::shared_ptr<NevStreamNotifyPayload> notify);
    void checkSilence();
    bool openLogger(const NevStreamEventHeaderPayload& header);
    // The stream has gone: close the file and try again later (or stop).
    void lost(const QString& why);
    void reconnect();
    void closeGap(uint64_t firstSeq, uint32_t rate);
    void finish(int code);
    void setStatus(const QString& text);
    QString stamp() const;

    QString m_address;
    Options m_options;
    NevStreamController m_controller;
    std::unique_ptr<PelWavLogger> m_logger;
    QString m_folder;
    QTimer m_watch;
    QTimer m_retry;
    QElapsedTimer m_clock;
    qint64 m_lastDataMs = 0;
    int m_retryMs = FirstRetryMs;
    bool m_connected = false;  // the current connection was opened
    bool m_everConnected = false;
    bool m_dataSinceConnect = false;
    bool m_everData = false;
    bool m_done = false;
    int m_exitCode = 0;
    QString m_status;

    // Where the stream stood when it was lost, to measure the gap.
    bool m_gapOpen = false;
    qint64 m_gapStartMs = 0;
    uint64_t m_gapEndSeq = 0;
    uint32_t m_gapRate = 0;
    int m_gaps = 0;
    double m_gapSeconds = 0;
    // The stream's position: last event header and frames since.
    uint64_t m_seq = 0;
    uint64_t m_framesSinceHeader = 0;
    uint32_t m_rate = 0;
};
