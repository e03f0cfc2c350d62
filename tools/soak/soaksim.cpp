// SPDX-License-Identifier: MIT
#include "soaksim.h"

#include <QElapsedTimer>

SoakSim::~SoakSim()
{
    stop();
}

bool SoakSim::start(const QString& program, const QString& netns, const QString& iface, const QString& fleetFile,
    const QStringList& extra, const QString& logFile, QString* error)
{
    QStringList args {QStringLiteral("--fleet"), fleetFile, QStringLiteral("--exit-on-eof")};
    if (!iface.isEmpty())
        args << QStringLiteral("--iface") << iface;
    args << extra;
    m_process.setStandardErrorFile(logFile, QIODevice::Append);
    if (netns.isEmpty())
        m_process.start(program, args);
    else
        m_process.start(
            QStringLiteral("ip"), QStringList {QStringLiteral("netns"), QStringLiteral("exec"), netns, program} + args);
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Blocks the caller for up to about 30 s and gives up early if the process exits. Only the
    // first line can be the ready line, because out keeps everything from the start.
    while (clock.elapsed() < 30000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const int end = out.indexOf('\n');
        if (end >= 0 && out.startsWith("ready")) {
            // Bytes read past the ready line go to the parser's buffer. readOutput() is connected
            // only now, so it never sees the ready line itself.
            m_partial = out.mid(end + 1);
            connect(&m_process, &QProcess::readyReadStandardOutput, this, &SoakSim::readOutput);
            return true;
        }
    }
    *error = QStringLiteral("the simulator did not get ready (see %1)").arg(logFile);
    stop();
    return false;
}

void SoakSim::send(const QString& line, Answer answer)
{
    // An empty callback is queued too, because answers are matched to commands by order alone.
    m_answers.push_back(std::move(answer));
    m_process.write(line.toUtf8() + '\n');
}

void SoakSim::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        const bool ok = line == QLatin1String("ok") || line.startsWith(QLatin1String("ok "));
        const bool failed = line.startsWith(QLatin1String("error: "));
        if (!ok && !failed) {
            m_data += line + QLatin1Char('\n');
            continue;
        }
        Answer answer;
        // Taken off the queue before it is called, so the callback can send() the next command and
        // pending() no longer counts this one.
        if (!m_answers.empty()) {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
        // A data line "a" followed by "ok 2" gives "a", a newline and "2"; a bare "ok" adds
        // nothing.
        const QString text = m_data + (ok ? line.mid(3) : line.mid(7));
        m_data.clear();
        if (answer)
            answer(ok, text);
    }
}

void SoakSim::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // No callback runs from here on, even if more answers arrive during the waits below.
    disconnect(&m_process, nullptr, this, nullptr);
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    // Each step is harsher than the last: 5 s to quit, 3 s after terminate(), then kill().
    if (!m_process.waitForFinished(5000)) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    m_process.waitForFinished(3000);
}
