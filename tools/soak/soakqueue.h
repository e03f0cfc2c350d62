// SPDX-License-Identifier: MIT
#pragma once

#include "soakrole.h"

#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class PelFtpDownloadQueue;
class PelFtpDownloadRequest;
class RecordingTree;
class VsftpdServer;

// Rounds of downloads through one download queue from the file services of
// three simulated recorders (vsftpd on recorder addresses, slowed down so
// that transfers are in progress when the queue is paused), paused and
// resumed at random moments. Every round must end with every file
// byte-identical to the recorder's.
class SoakQueue : public SoakRole
{
public:
    explicit SoakQueue(const SoakOptions& options);
    ~SoakQueue() override;

    bool start(QString* error) override;

private:
    void startRound();
    void roundDone();
    void pauseNow();
    void resumeNow();
    void watch();
    void report();

    std::unique_ptr<RecordingTree> m_tree;
    std::vector<std::unique_ptr<VsftpdServer>> m_servers;
    QStringList m_recordings;
    std::unique_ptr<PelFtpDownloadQueue> m_queue;
    std::vector<std::unique_ptr<PelFtpDownloadRequest>> m_requests;
    QString m_roundDir;
    QTimer m_pauseTimer;
    QTimer m_watchdog;
    QTimer m_reportTimer;
    bool m_paused = false;
    qint64 m_roundStart = 0;
    qint64 m_resumedAt = -1;
    int m_rounds = 0;
    int m_completed = 0;
    int m_pauses = 0;
    int m_files = 0;
    qint64 m_bytes = 0;
};
