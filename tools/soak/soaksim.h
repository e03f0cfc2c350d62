// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <deque>

// The recorder simulator for a soak role, driven without blocking: console
// lines are sent at once and their answers come back through a callback,
// in order. Nothing the simulator says is kept in memory (its standard
// error goes to a file), so a long run measures the role, not its driver.
class SoakSim : public QObject
{
public:
    using Answer = std::function<void(bool ok, const QString& text)>;

    SoakSim() = default;
    ~SoakSim() override;

    // Starts recsim in the namespace (empty: here) with the fleet file and
    // waits for its ready line; false with *error otherwise.
    bool start(const QString& program, const QString& netns, const QString& iface, const QString& fleetFile,
        const QStringList& extra, const QString& logFile, QString* error);
    void send(const QString& line, Answer answer = Answer());
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Commands sent and not answered yet.
    int pending() const { return int(m_answers.size()); }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_partial;
    QString m_data; // data lines of the answer being read
    std::deque<Answer> m_answers;
};
