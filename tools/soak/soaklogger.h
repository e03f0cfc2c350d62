// SPDX-License-Identifier: MIT
#pragma once

#include "soakrole.h"
#include "soaksim.h"

#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>

class NevStreamController;
class NevStreamDataPayload;
class PelWavLogger;

// A WAV logger on a simulated recorder's live stream of counter samples:
// the connection is dropped every now and then (and announced here first),
// the logger is stopped and the stream started again, as a client would.
// Every sample delivered must be a continuation of the counter, every
// closed file must hold exactly the samples delivered for it, and no file
// may replace an earlier one.
class SoakLogger : public SoakRole
{
public:
    explicit SoakLogger(const SoakOptions& options);
    ~SoakLogger() override;

    bool start(QString* error) override;

private:
    void startSession();
    void endSession();
    void onData(const std::shared_ptr<NevStreamDataPayload>& payload);
    void onError(const QString& text);
    void followFiles();
    void verifyFile(const QString& name);
    void scheduleDrop();
    void watch();
    void report();
    void end();

    SoakSim m_sim;
    std::unique_ptr<NevStreamController> m_controller;
    std::unique_ptr<PelWavLogger> m_logger;
    QString m_outDir;
    QString m_address;
    QTimer m_watchdog;
    QTimer m_reportTimer;
    QTimer m_dropTimer;
    bool m_ending = false;

    // The session: one connection from its start frame to its drop.
    bool m_connected = false;
    int m_sessions = 0;
    uint64_t m_delivered = 0; // frames delivered in this session
    uint64_t m_logged = 0; // frames found in its closed files
    qint64 m_lastDataAt = 0;
    bool m_bigEndian = true; // byte order of the samples delivered
    qint64 m_reconnectSince = 0;
    int m_pendingDrops = 0;
    int m_drops = 0;

    QString m_currentFile; // open in the logger, not verified yet
    QStringList m_recent; // verified files kept, newest last
    int m_files = 0;
    uint64_t m_framesVerified = 0;
};
