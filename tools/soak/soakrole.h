// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

// What every part of the soak run is given on its command line.
struct SoakOptions
{
    double minutes = 30;
    QString workDir; // scratch space of this part, created by the script
    QString binDir; // the built programs (recsim, Vantor)
    int reportSeconds = 30;
    quint32 seed = 1;
};

// One part of the soak run (finder, logger, queue): runs on the event loop
// until its time is up, checks what it must, and ends the loop with 0, or
// with 1 and a line starting "FAIL" at the first fault. Everything it keeps
// is bounded, so the process's own growth is that of the code under test.
class SoakRole : public QObject
{
public:
    SoakRole(const char* name, const SoakOptions& options);

    // Sets everything up; false with *error when that fails.
    virtual bool start(QString* error) = 0;

    bool hasFailed() const { return m_failed; }

    // The n-th address (from 0) of the LAN's fleet range, skipping .0
    // and .255.
    static QHostAddress fleetAddress(int n);

protected:
    void say(const QString& text) const;
    void fail(const QString& text);
    // Ends the run successfully (unless it failed already).
    void finish();

    qint64 elapsedMs() const { return m_clock.elapsed(); }
    bool timeUp() const { return m_clock.elapsed() >= qint64(m_options.minutes * 60000); }
    int randomBetween(int low, int high) { return int(m_rng.bounded(low, high + 1)); }

    const SoakOptions& options() const { return m_options; }

private:
    const char* m_name;
    SoakOptions m_options;
    QElapsedTimer m_clock;
    QRandomGenerator m_rng;
    bool m_failed = false;
    bool m_finished = false;
};
