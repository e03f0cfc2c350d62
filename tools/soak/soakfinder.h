// SPDX-License-Identifier: MIT
#pragma once

#include "soakrole.h"
#include "soaksim.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QVector>

#include <memory>

class MainWindow;

// The finder's window (in this process, offscreen) and its command line
// (Vantor --list / --status, run again and again) against a fleet whose
// recorders join, leave, move to new addresses, are given new addresses
// through the window and are reset from it. Refresh is clicked every
// second; when the answers have settled, every recorder known to be on
// must be listed with its current address and port status, and none known
// to be off may have answered.
class SoakFinder : public SoakRole
{
public:
    explicit SoakFinder(const SoakOptions& options);
    ~SoakFinder() override;

    bool start(QString* error) override;

private:
    struct Recorder
    {
        int serial = 0;
        int type = 0;
        quint32 ip = 0;
        bool online = true;
        bool port21Open = true;
        bool pending = false; // a simulator command on it is unanswered
        qint64 changedAt = -1; // last change of its state (ms of the run)
        qint64 settledAt = -1; // its answers are unpredictable until then
        qint64 answeredAt = -1; // last discovery answer the window got
        qint64 checkedAt = -1; // last port status the window got
    };

    bool isCertain(const Recorder& r, qint64 now) const;
    void click();
    void checkRefresh(qint64 clickedAt, const QVector<int>& expectOn, const QVector<int>& expectOff);
    void churn();
    void leave(Recorder& r);
    void join(Recorder& r);
    void move(Recorder& r);
    void changeThroughWindow(Recorder& r);
    bool resetThroughWindow(Recorder& r);
    void simCommand(Recorder& r, const QString& line, const std::function<void()>& applied);
    quint32 freeAddress();
    void pollModal();
    void startHeadless();
    void sampleHeadless();
    void headlessDone(int exitCode, QProcess::ExitStatus status);
    void report();
    void end();
    QString describe(const Recorder& r) const;
    Recorder* bySerial(int serial);

    std::unique_ptr<MainWindow> m_window;
    SoakSim m_sim;
    QVector<Recorder> m_fleet;
    QTimer m_cycle;
    QTimer m_modalPoll;
    QTimer m_stallProbe;
    qint64 m_lastProbe = 0;
    qint64 m_longestStall = 0;
    QTimer m_reportTimer;
    QTimer m_headlessTimer;
    QProcess m_headless;
    QFile m_headlessSamples;
    bool m_ending = false;

    qint64 m_headlessStart = 0;
    bool m_headlessStatus = false;
    int m_cycles = 0;
    int m_checked = 0;
    int m_headlessRuns = 0;
    int m_leaves = 0, m_joins = 0, m_moves = 0, m_changes = 0, m_resets = 0, m_clears = 0;
    int m_changeBoxes = 0, m_resetBoxes = 0;
    int m_rowsChecked = 0;
};
