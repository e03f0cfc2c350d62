// SPDX-License-Identifier: MIT
#include "recsimrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// Drives a simulator process over its standard streams. start() writes the recorders to a JSON
// file, launches the program and waits for a line beginning with "ready"; command() then writes
// one line and collects the answer. Both wait in waitFor(), which runs an event loop while
// readOutput() cuts standard output into m_lines, the queue they consume. A failure leaves its
// reason in m_error. stop() ends the process and deletes it, and also runs at the head of start()
// and in the destructor.
RecSimRunner::RecSimRunner(QObject* parent)
    : QObject(parent)
{ }

RecSimRunner::~RecSimRunner()
{
    stop();
}

void RecSimRunner::addRecorder(const QJsonObject& recorder)
{
    m_recorders.append(recorder);
}

bool RecSimRunner::start(Placement placement, int timeoutMs)
{
    // Comes before the clearing, because stop() itself adds the old process's last error output to
    // m_log.
    stop();
    m_error.clear();
    m_log.clear();
    m_lines.clear();
    m_partial.clear();
    if (placement == OnLan && !lanAvailable()) {
        m_error = QStringLiteral("not inside the private LAN (VANTOR_SIM_NETNS is not set)");
        return false;
    }
    const QString program = simulatorPath();
    if (!QFile::exists(program)) {
        m_error = QStringLiteral("no simulator at %1 (VANTOR_BIN_DIR)").arg(program);
        return false;
    }
    QStringList arguments;
    if (!m_recorders.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("fleet.json"));
        // The file is closed, and so flushed, when this block ends, before the simulator is
        // started with its path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(m_recorders).toJson()) < 0) {
            m_error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        arguments << QStringLiteral("--fleet") << path;
    }
    arguments << QStringLiteral("--exit-on-eof") << m_extraArguments;

    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &RecSimRunner::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this,
        [this]() { m_log += QString::fromLocal8Bit(m_process->readAllStandardError()); });
    if (placement == OnLan) {
        const QString ns = m_namespace.isEmpty() ? simNamespace() : m_namespace;
        m_process->start(QStringLiteral("ip"),
            QStringList {QStringLiteral("netns"), QStringLiteral("exec"), ns, program, QStringLiteral("--iface"),
                simInterface()} +
                arguments);
    } else {
        m_process->start(program, arguments);
    }
    const bool ready = waitFor(
        [this]() {
            for (int i = 0; i < m_lines.size(); ++i) {
                if (m_lines.at(i).startsWith(QLatin1String("ready"))) {
                    // Drops the ready line and whatever came before it: "a", "ready", "b" leaves
                    // just "b".
                    m_lines = m_lines.mid(i + 1);
                    return true;
                }
            }
            // An exit ends the wait too, instead of using up the timeout; the state check below
            // then tells it from being ready.
            return m_process->state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!ready || m_process->state() == QProcess::NotRunning) {
        m_error = QStringLiteral("the simulator did not get ready%1\n%2")
                      .arg(ready ? QStringLiteral(" (it exited)") : QStringLiteral(" in time"), m_log);
        stop();
        return false;
    }
    return true;
}

bool RecSimRunner::command(const QString& line, QString* answer, int timeoutMs)
{
    if (!isRunning()) {
        m_error = QStringLiteral("the simulator is not running\n") + m_log;
        return false;
    }
    // Lines that came in earlier, such as a late answer to a command that timed out, would
    // otherwise be read as part of this answer.
    m_lines.clear();
    m_process->write(line.toUtf8() + '\n');
    QString result;
    bool ok = false;
    const bool done = waitFor(
        [&]() {
            while (!m_lines.isEmpty()) {
                const QString next = m_lines.takeFirst();
                if (next == QLatin1String("ok") || next.startsWith(QLatin1String("ok "))) {
                    // Skips "ok " and puts the rest after the data lines: "ok requests=4" adds
                    // "requests=4", a bare "ok" adds nothing.
                    result += next.mid(3);
                    ok = true;
                    return true;
                }
                if (next.startsWith(QLatin1String("error: "))) {
                    m_error = QStringLiteral("\"%1\": %2").arg(line, next.mid(7));
                    // Ends the wait with ok still false, which is how a refused command differs
                    // from an accepted one.
                    return true;
                }
                result += next + QLatin1Char('\n');
            }
            // Asked only once the queue is empty, so an answer written just before the process
            // exited still counts.
            return !isRunning();
        },
        timeoutMs);
    if (!done)
        m_error = QStringLiteral("\"%1\": no answer in time").arg(line);
    else if (!ok && m_error.isEmpty())
        m_error = QStringLiteral("\"%1\": the simulator exited\n%2").arg(line, m_log);
    // Filled on a refusal or timeout as well, with the data lines that had come by then.
    if (answer)
        *answer = result;
    return ok;
}

int RecSimRunner::discoveryRequests()
{
    QString answer;
    if (!command(QStringLiteral("discovery-stats"), &answer))
        return -1;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("requests=(\\d+)")).match(answer);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int RecSimRunner::settledDiscoveryRequests()
{
    int last = discoveryRequests();
    QElapsedTimer clock;
    clock.start();
    // Two equal counts half a second apart end the loop: 2, 4, 4 returns 4 after about a second.
    // If the simulator does not answer, -1 twice in a row ends it the same way. A count still
    // growing after 5 s is returned as it is.
    for (;;) {
        QTest::qWait(500);
        const int now = discoveryRequests();
        if (now == last || clock.elapsed() > 5000)
            return now;
        last = now;
    }
}

void RecSimRunner::stop()
{
    if (!m_process)
        return;
    // Each step is harsher than the last: 5 s to quit by itself, 3 s after terminate(), then
    // kill().
    if (m_process->state() != QProcess::NotRunning) {
        m_process->write("quit\n");
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(5000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
    }
    // Has to be read before the process object is deleted, or the last error output would be lost.
    m_log += QString::fromLocal8Bit(m_process->readAllStandardError());
    delete m_process;
    // The null pointer makes a second stop() return at once and isRunning() answer false.
    m_process = nullptr;
}

bool RecSimRunner::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// Tests done() before looking at the clock, so a condition already met costs no wait and one met
// in the last stretch still counts. Between tests the loop sleeps until output arrives, the
// process ends or 50 ms pass. m_process must be set.
bool RecSimRunner::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(qMin<qint64>(left, 50)), &loop, &QEventLoop::quit);
        connect(m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
        loop.exec();
        readOutput();
    }
    return true;
}

void RecSimRunner::readOutput()
{
    if (!m_process)
        return;
    // Output comes in pieces of any length, so an unfinished line waits here: "rea" and then
    // "dy\nx" give the line "ready" and keep "x". Decoding whole lines also keeps a UTF-8
    // character split between two reads intact.
    m_partial += m_process->readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

bool RecSimRunner::lanAvailable()
{
    return !qEnvironmentVariableIsEmpty("VANTOR_SIM_NETNS");
}

QString RecSimRunner::simNamespace()
{
    return qEnvironmentVariable("VANTOR_SIM_NETNS");
}

QString RecSimRunner::simInterface()
{
    return qEnvironmentVariable("VANTOR_SIM_IFACE", QStringLiteral("vsim0"));
}

QHostAddress RecSimRunner::hostAddress()
{
    return QHostAddress(qEnvironmentVariable("VANTOR_HOST_ADDR"));
}

QHostAddress RecSimRunner::fleetAddress(int n)
{
    const QHostAddress base(qEnvironmentVariable("VANTOR_FLEET_BASE", QStringLiteral("10.77.1.1")));
    return QHostAddress(base.toIPv4Address() + static_cast<quint32>(n));
}

QString RecSimRunner::simulatorPath()
{
    // Without VANTOR_BIN_DIR the simulator is looked for beside the test program.
    const QString dir = qEnvironmentVariable("VANTOR_BIN_DIR", QCoreApplication::applicationDirPath());
    return QDir(dir).filePath(QStringLiteral("recsim"));
}

QString RecSimRunner::runInSimNamespace(const QStringList& command, int* exitCode)
{
    QProcess process;
    process.start(
        QStringLiteral("ip"), QStringList {QStringLiteral("netns"), QStringLiteral("exec"), simNamespace()} + command);
    process.waitForFinished(10000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}
