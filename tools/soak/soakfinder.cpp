// SPDX-License-Identifier: MIT
#include "soakfinder.h"

#include "mainwindow.h"
#include "nevdevice.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

namespace {

constexpr int kFleetSize = 24;
constexpr int kAddressPool = 200; // fleet addresses 0..199 belong to this part
constexpr int kCycleMs = 1000; // Refresh every second
constexpr int kSettleMs = 850; // when the answers to a Refresh must be in
// Told to the simulator for each recorder and used again in resetThroughWindow(), so that both
// sides reckon with the same silence.
constexpr int kResetSilenceMs = 2500;
// In seconds, as given to --wait. startHeadless() multiplies it by 800 to get 80 percent of it in
// milliseconds: 1200 ms.
constexpr double kHeadlessWait = 1.5;

// The value -1 means that the status file gave no such line. The descriptor count is a directory
// listing and becomes 0 when the directory cannot be read.
struct ProcSample
{
    qint64 rssKb = -1;
    qint64 peakKb = -1;
    int fds = -1;
    int threads = -1;
};

ProcSample sampleProcess(qint64 pid)
{
    ProcSample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() < 2)
                continue;
            if (words[0] == "VmRSS:")
                s.rssKb = words[1].toLongLong();
            else if (words[0] == "VmHWM:")
                s.peakKb = words[1].toLongLong();
            else if (words[0] == "Threads:")
                s.threads = words[1].toInt();
        }
    }
    s.fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .size();
    return s;
}

// Takes the address in host byte order, the form in which toIPv4Address() returns it and
// Recorder::ip keeps it.
QString dotted(quint32 ip)
{
    return QHostAddress(ip).toString();
}

// The callers use the result without a test, so a widget that is renamed or changes its class in
// the window has to be changed here too.
template <typename T>
T* child(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
}

} // namespace

SoakFinder::SoakFinder(const SoakOptions& options)
    : SoakRole("finder", options)
{ }

SoakFinder::~SoakFinder()
{
    // A command line run still going is killed so that it does not outlive this part; the wait for
    // it is limited to 3 s.
    if (m_headless.state() != QProcess::NotRunning) {
        m_headless.kill();
        m_headless.waitForFinished(3000);
    }
}

bool SoakFinder::start(QString* error)
{
    // A mix of types; a few with port 21 closed (listed yellow); a few
    // switched off at first, to join later.
    const int types[] = {5, 7, 2, 8};
    QJsonArray fleet;
    for (int i = 0; i < kFleetSize; ++i) {
        Recorder r;
        r.serial = 101 + i;
        r.type = types[i % 4];
        r.ip = fleetAddress(i).toIPv4Address();
        r.port21Open = i % 6 != 5;
        r.online = i % 4 != 3;
        m_fleet.append(r);
        fleet.append(QJsonObject {{"serial", r.serial}, {"type", r.type}, {"ip", dotted(r.ip)}, {"mask", "255.255.0.0"},
            {"mode", "static"}, {"online", r.online}, {"port21", r.port21Open ? "open" : "closed"},
            {"resetSilenceMs", kResetSilenceMs}});
    }
    const QString fleetFile = QDir(options().workDir).filePath(QStringLiteral("finder-fleet.json"));
    QFile f(fleetFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(fleet).toJson()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(fleetFile);
        return false;
    }
    f.close();
    if (!m_sim.start(QDir(options().binDir).filePath(QStringLiteral("recsim")),
            qEnvironmentVariable("VANTOR_SIM_NETNS"), qEnvironmentVariable("VANTOR_SIM_IFACE", QStringLiteral("vsim0")),
            fleetFile, {QStringLiteral("--services"), QStringLiteral("discovery,port21")},
            QDir(options().workDir).filePath(QStringLiteral("finder-recsim.log")), error))
        return false;

    m_headlessSamples.setFileName(QDir(options().workDir).filePath(QStringLiteral("headless.tsv")));
    if (!m_headlessSamples.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(m_headlessSamples.fileName());
        return false;
    }

    m_window.reset(new MainWindow);
    m_window->show();
    // When the window heard of each recorder, for the messages below.
    connect(&m_window->controller(), &NevVantorController::deviceFound, this, [this](std::shared_ptr<NevDevice> d) {
        if (Recorder* r = bySerial(d->serial()))
            r->answeredAt = elapsedMs();
    });
    connect(&m_window->portChecker(), &NevConnectionChecker::portStatus, this,
        [this](const NevDevice& d, NevPort, NevNetworkStatus) {
            if (Recorder* r = bySerial(d.serial()))
                r->checkedAt = elapsedMs();
        });

    m_modalPoll.setInterval(20);
    connect(&m_modalPoll, &QTimer::timeout, this, &SoakFinder::pollModal);
    m_modalPoll.start();
    m_cycle.setSingleShot(true);
    connect(&m_cycle, &QTimer::timeout, this, &SoakFinder::click);
    // The window asks once when it opens; the first Refresh follows a
    // second later.
    m_cycle.start(kCycleMs);
    // The longest time the event loop did not come round, for the report.
    m_stallProbe.setInterval(10);
    connect(&m_stallProbe, &QTimer::timeout, this, [this] {
        const qint64 now = elapsedMs();
        if (m_lastProbe > 0 && now - m_lastProbe > m_longestStall)
            m_longestStall = now - m_lastProbe;
        m_lastProbe = now;
    });
    m_stallProbe.start();
    m_headlessTimer.setInterval(5000);
    connect(&m_headlessTimer, &QTimer::timeout, this, &SoakFinder::startHeadless);
    m_headlessTimer.start();
    m_reportTimer.setInterval(options().reportSeconds * 1000);
    connect(&m_reportTimer, &QTimer::timeout, this, &SoakFinder::report);
    m_reportTimer.start();
    m_headless.setProgram(QDir(options().binDir).filePath(QStringLiteral("Vantor")));
    connect(
        &m_headless, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &SoakFinder::headlessDone);
    say(QStringLiteral("%1 recorders, Refresh every %2 ms, checked after %3 ms; Vantor --list/--status every 5 s")
            .arg(kFleetSize)
            .arg(kCycleMs)
            .arg(kSettleMs));
    return true;
}

// False while a simulator command is unanswered or a change made through the window is still
// taking effect; such a recorder may rightly show its old or its new state. A fresh entry has
// settledAt -1 and is certain from the start.
bool SoakFinder::isCertain(const Recorder& r, qint64 now) const
{
    return !r.pending && now >= r.settledAt;
}

// The pointer goes into m_fleet and stays good because the vector is filled in start() and not
// resized afterwards.
SoakFinder::Recorder* SoakFinder::bySerial(int serial)
{
    for (Recorder& r : m_fleet) {
        if (r.serial == serial)
            return &r;
    }
    return nullptr;
}

QString SoakFinder::describe(const Recorder& r) const
{
    const qint64 now = elapsedMs();
    return QStringLiteral("#%1 (%2, %3, port 21 %4; last change %5 ms ago, answer %6 ms ago, port status %7 ms ago)")
        .arg(r.serial)
        .arg(dotted(r.ip), r.online ? QStringLiteral("on") : QStringLiteral("off"),
            r.port21Open ? QStringLiteral("open") : QStringLiteral("closed"))
        .arg(r.changedAt < 0 ? -1 : now - r.changedAt)
        .arg(r.answeredAt < 0 ? -1 : now - r.answeredAt)
        .arg(r.checkedAt < 0 ? -1 : now - r.checkedAt);
}

// One cycle: perhaps empty the list, note which recorders are certain, press Refresh and plan the
// check. The end of the run is also noticed here, when no check is outstanding.
void SoakFinder::click()
{
    if (hasFailed())
        return;
    if (timeUp()) {
        end();
        return;
    }
    ++m_cycles;
    QWidget* w = m_window.get();
    // Now and then the list is emptied: the next Refresh must fill it again.
    if (m_cycles % 45 == 0) {
        // Happens on cycles 45, 90 and so on. The click works within the call, so the row count
        // can be tested right after it.
        child<QPushButton>(w, "btnClear")->click();
        ++m_clears;
        if (m_window->tableModel().numDevices() != 0)
            return fail(QStringLiteral("Clear left %1 rows").arg(m_window->tableModel().numDevices()));
    }
    // The lists are made before the click and handed to the check by value. Fleet changes start
    // only in churn(), after the check, so the state of the listed recorders still holds when they
    // are judged.
    const qint64 now = elapsedMs();
    QVector<int> on, off;
    for (int i = 0; i < m_fleet.size(); ++i) {
        if (isCertain(m_fleet[i], now))
            (m_fleet[i].online ? on : off).append(i);
    }
    // click() on a disabled button does nothing. Without this test a stuck button would show up
    // only later, as rows that are missing or out of date.
    QPushButton* refresh = child<QPushButton>(w, "btnRefresh");
    if (!refresh->isEnabled())
        return fail(QStringLiteral("Refresh is still disabled a second after the last click"));
    refresh->click();
    // The next click waits for this check, however late the event loop
    // gets to it.
    QTimer::singleShot(kSettleMs, this, [this, now, on, off] {
        // The check comes before churn(), or a new change would disturb the answers being judged.
        checkRefresh(now, on, off);
        churn();
        // Keeps the clicks one cycle apart, counted from the last click. A check at 850 ms leaves
        // 150 ms to wait; one delayed to 1150 ms would give -150, which becomes 0, so the next
        // click follows at once.
        m_cycle.start(qMax(0, int(now + kCycleMs - elapsedMs())));
    });
}

void SoakFinder::checkRefresh(qint64 clickedAt, const QVector<int>& expectOn, const QVector<int>& expectOff)
{
    if (hasFailed())
        return;
    const auto& rows = m_window->tableModel().deviceList();
    if (rows.size() > m_fleet.size())
        return fail(QStringLiteral("%1 rows for a fleet of %2").arg(rows.size()).arg(m_fleet.size()));
    auto listed = [&rows](int serial, int* count) {
        std::shared_ptr<NevDevice> found;
        *count = 0;
        for (const auto& d : rows) {
            if (d->serial() == serial) {
                found = d;
                ++*count;
            }
        }
        return found;
    };
    const qint64 late = elapsedMs() - clickedAt;
    for (int i : expectOn) {
        const Recorder& r = m_fleet[i];
        int count = 0;
        const auto d = listed(r.serial, &count);
        if (count != 1)
            return fail(QStringLiteral("%1 has %2 rows %3 ms after Refresh").arg(describe(r)).arg(count).arg(late));
        if (d->netHostInfo().ipAddress().toInt() != r.ip)
            return fail(QStringLiteral("%1 is listed at %2 %3 ms after Refresh")
                            .arg(describe(r), QString::fromStdString(d->netHostInfo().ipAddress().toString()))
                            .arg(late));
        const NevNetworkStatus want = r.port21Open ? NetStatusOk : NetStatusUnreachable;
        if (d->netStat() != want)
            return fail(QStringLiteral("%1 has status %2 (expected %3) %4 ms after Refresh")
                            .arg(describe(r))
                            .arg(int(d->netStat()))
                            .arg(int(want))
                            .arg(late));
        ++m_rowsChecked;
    }
    for (int i : expectOff) {
        const Recorder& r = m_fleet[i];
        int count = 0;
        const auto d = listed(r.serial, &count);
        if (count > 1)
            return fail(QStringLiteral("%1 has %2 rows").arg(describe(r)).arg(count));
        // A refused check reports once more when its timer ends: a
        // recorder that answered shortly before it went off may turn
        // yellow that late.
        const bool echo = d && d->netStat() == NetStatusUnreachable && !r.port21Open && r.answeredAt >= 0 &&
            r.checkedAt - r.answeredAt < m_window->portChecker().connectionTimeout() + 500;
        if (d && d->netStat() != NetStatusUnknown && !echo)
            return fail(QStringLiteral("%1 is off but its row has status %2 after Refresh")
                            .arg(describe(r))
                            .arg(int(d->netStat())));
    }
    ++m_checked;
}

void SoakFinder::simCommand(Recorder& r, const QString& line, const std::function<void()>& applied)
{
    const int index = int(&r - m_fleet.data());
    r.pending = true;
    m_sim.send(line, [this, index, line, applied](bool ok, const QString& text) {
        if (!ok)
            return fail(QStringLiteral("simulator: \"%1\": %2").arg(line, text));
        Recorder& rec = m_fleet[index];
        applied();
        rec.pending = false;
        rec.changedAt = elapsedMs();
    });
}

// Draws until an address is unused. At most 24 of the 200 are taken, so this ends quickly.
// Recorders that are off count as well, since they return with the address they had.
quint32 SoakFinder::freeAddress()
{
    for (;;) {
        const quint32 ip = fleetAddress(randomBetween(0, kAddressPool - 1)).toIPv4Address();
        bool used = false;
        for (const Recorder& r : m_fleet)
            used = used || r.ip == ip;
        if (!used)
            return ip;
    }
}

void SoakFinder::churn()
{
    if (hasFailed() || m_ending)
        return;
    const qint64 now = elapsedMs();
    QVector<int> on, off;
    int online = 0;
    for (int i = 0; i < m_fleet.size(); ++i) {
        online += m_fleet[i].online ? 1 : 0;
        if (isCertain(m_fleet[i], now))
            (m_fleet[i].online ? on : off).append(i);
    }
    const int roll = randomBetween(0, 99);
    auto pick = [this](
                    const QVector<int>& from) -> Recorder& { return m_fleet[from[randomBetween(0, from.size() - 1)]]; };
    if (roll < 20) {
        if (online > m_fleet.size() / 2 && !on.isEmpty())
            leave(pick(on));
    } else if (roll < 40) {
        if (!off.isEmpty())
            join(pick(off));
    } else if (roll < 65) {
        if (!on.isEmpty())
            move(pick(on));
    } else if (roll < 80) {
        if (!on.isEmpty())
            changeThroughWindow(pick(on));
    } else if (roll < 90) {
        if (!on.isEmpty())
            resetThroughWindow(pick(on));
    }
}

void SoakFinder::leave(Recorder& r)
{
    ++m_leaves;
    // The lambda holds a reference into m_fleet until the answer comes, which is another reason
    // not to resize that vector.
    simCommand(r, QStringLiteral("off %1").arg(r.serial), [&r] { r.online = false; });
}

void SoakFinder::join(Recorder& r)
{
    ++m_joins;
    simCommand(r, QStringLiteral("on %1").arg(r.serial), [&r] { r.online = true; });
}

void SoakFinder::move(Recorder& r)
{
    ++m_moves;
    const quint32 to = freeAddress();
    // Taken at once, so no other recorder is given it meanwhile.
    r.ip = to;
    // Nothing is left to apply on the answer, as the address is already in the model; the call
    // still marks the recorder pending and records the time of the change.
    simCommand(r, QStringLiteral("set %1 ip %2").arg(r.serial).arg(dotted(to)), [] {});
}

// Hands the window a changed configuration as if its dialog had been accepted. No simulator
// command is sent from here, so settledAt, not pending, keeps the recorder out of the checks.
void SoakFinder::changeThroughWindow(Recorder& r)
{
    std::shared_ptr<NevDevice> listed;
    for (const auto& d : m_window->tableModel().deviceList()) {
        if (d->serial() == r.serial)
            listed = d;
    }
    if (!listed)
        return fail(QStringLiteral("%1 is not listed").arg(describe(r)));
    ++m_changes;
    PelNetHostInfo wanted = listed->netHostInfo();
    r.ip = freeAddress();
    wanted.setIpAddress(r.ip);
    // Both times are set before the window is called: should it open a box in a nested event loop,
    // other timers run meanwhile and must already see the recorder as unsettled.
    r.changedAt = elapsedMs();
    // A change at 10000 ms settles at 12500, so a click at 12000 leaves the recorder out and one
    // at 13000 judges it.
    r.settledAt = r.changedAt + 2500;
    m_window->onConfigAccepted(*listed, wanted);
}

// Selects the recorder's row and presses the button, as a user would, so the selection handling is
// exercised too.
bool SoakFinder::resetThroughWindow(Recorder& r)
{
    auto* table = child<QTableView>(m_window.get(), "tblMainTableView");
    QAbstractItemModel* m = table->model();
    for (int row = 0; row < m->rowCount(); ++row) {
        // Column 2 of the table's model has to hold the serial; if the columns are reordered, this
        // index must follow.
        if (m->index(row, 2).data().toInt() != r.serial)
            continue;
        table->selectRow(row);
        QPushButton* reset = child<QPushButton>(m_window.get(), "btnReset");
        // A reset the window does not offer is skipped and not counted, because end() expects one
        // box for each counted reset.
        if (!reset->isEnabled() || !reset->isVisibleTo(m_window.get()))
            return false;
        ++m_resets;
        r.changedAt = elapsedMs();
        // 2500 ms of silence plus 2000 ms to be found again: the recorder is not judged for 4500
        // ms.
        r.settledAt = r.changedAt + kResetSilenceMs + 2000;
        reset->click();
        return true;
    }
    fail(QStringLiteral("%1 has no row to select").arg(describe(r)));
    return false;
}

// Answers the two boxes that the window's own actions bring up and counts them for end(). Anything
// else modal fails the run but is closed all the same, so a caller waiting in exec() can return.
void SoakFinder::pollModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        fail(QStringLiteral("unexpected dialog %1").arg(QString::fromLatin1(modal->metaObject()->className())));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        return;
    }
    const QString title = box->windowTitle();
    if (title == QLatin1String("Device Resetting"))
        ++m_resetBoxes;
    else if (title == QLatin1String("Change Accepted"))
        ++m_changeBoxes;
    else
        fail(QStringLiteral("unexpected box \"%1\": %2").arg(title, box->text()));
    // A box without an OK button is closed through done(), or it would stay open and be met again
    // at each poll.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->done(0);
}

void SoakFinder::startHeadless()
{
    if (hasFailed() || m_ending || m_headless.state() != QProcess::NotRunning)
        return;
    m_headlessStatus = m_headlessRuns % 2 == 1;
    m_headless.setArguments({m_headlessStatus ? QStringLiteral("--status") : QStringLiteral("--list"),
        QStringLiteral("--wait"), QString::number(kHeadlessWait)});
    m_headlessStart = elapsedMs();
    m_headless.start();
    if (!m_headless.waitForStarted(5000))
        return fail(QStringLiteral("Vantor does not start: %1").arg(m_headless.errorString()));
    const int run = ++m_headlessRuns;
    // Near the end of its wait, when it holds every answer.
    QTimer::singleShot(int(kHeadlessWait * 800), this, [this, run] {
        if (run == m_headlessRuns)
            sampleHeadless();
    });
    QTimer::singleShot(20000, this, [this, run] {
        if (run == m_headlessRuns && m_headless.state() != QProcess::NotRunning)
            fail(QStringLiteral("Vantor %1 did not end within 20 s").arg(m_headless.arguments().join(' ')));
    });
}

void SoakFinder::sampleHeadless()
{
    const qint64 pid = m_headless.processId();
    if (m_headless.state() != QProcess::Running || pid <= 0)
        return;
    const ProcSample s = sampleProcess(pid);
    // The columns are seconds of the run, run number, peak and current resident memory in kB,
    // descriptors and threads.
    m_headlessSamples.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                                .arg(elapsedMs() / 1000)
                                .arg(m_headlessRuns)
                                .arg(s.peakKb)
                                .arg(s.rssKb)
                                .arg(s.fds)
                                .arg(s.threads)
                                .toUtf8());
    // Lets the file be read while the run goes on, and keeps the rows if this process is ended
    // early.
    m_headlessSamples.flush();
}

// Parses the printed table and compares it with the model both ways: recorders that are on must
// have a row, those that are off must have none.
void SoakFinder::headlessDone(int exitCode, QProcess::ExitStatus status)
{
    const QString what = QStringLiteral("Vantor ") + m_headless.arguments().join(QLatin1Char(' '));
    const QByteArray out = m_headless.readAllStandardOutput();
    const QByteArray err = m_headless.readAllStandardError();
    if (hasFailed())
        return;
    if (status != QProcess::NormalExit || exitCode != 0)
        return fail(QStringLiteral("%1 ended with %2: %3").arg(what).arg(exitCode).arg(QString::fromLocal8Bit(err)));
    const qint64 begun = m_headlessStart;
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString header = lines.isEmpty() ? QString() : lines.takeFirst();
    if (!header.startsWith(QLatin1String("Serial,Device Type,IP Address")))
        return fail(QStringLiteral("%1 printed no list: %2").arg(what, QString::fromUtf8(out.left(200))));
    QHash<int, QStringList> bySerial;
    for (const QString& line : lines) {
        const QStringList cols = line.split(QLatin1Char(','));
        const int serial = cols.value(0).toInt();
        // A --status row has a ninth column, the port status read below as cols[8]. A first column
        // that is not a number counts as serial 0.
        if (cols.size() < (m_headlessStatus ? 9 : 8) || bySerial.contains(serial))
            return fail(QStringLiteral("%1: bad or repeated row \"%2\"").arg(what, line));
        bySerial.insert(serial, cols);
    }
    // For a run begun at 60000 ms, a change at 59850 rules the recorder out and one at 59700 does
    // not. A change during the run has a later time still, so the same test covers it.
    for (const Recorder& r : m_fleet) {
        // Only recorders whose state held from before the run until now.
        if (r.pending || r.changedAt >= begun - 200 || r.settledAt >= begun)
            continue;
        const QStringList cols = bySerial.value(r.serial);
        // Stricter than the window check: each run is a new process with no older rows to keep, so
        // a recorder that is off may not appear at all.
        if (!r.online) {
            if (!cols.isEmpty())
                return fail(QStringLiteral("%1 lists %2, which is off").arg(what, describe(r)));
            continue;
        }
        if (cols.isEmpty())
            return fail(QStringLiteral("%1 misses %2").arg(what, describe(r)));
        if (cols[2] != dotted(r.ip))
            return fail(QStringLiteral("%1 lists %2 at %3").arg(what, describe(r), cols[2]));
        if (m_headlessStatus && cols[8] != (r.port21Open ? QLatin1String("ok") : QLatin1String("unreachable")))
            return fail(QStringLiteral("%1 gives %2 the status %3").arg(what, describe(r), cols[8]));
    }
}

// Called by the report timer and once more from end(). The figures are totals since the start, the
// longest stall included.
void SoakFinder::report()
{
    int online = 0;
    for (const Recorder& r : m_fleet)
        online += r.online ? 1 : 0;
    say(QStringLiteral("%1 refreshes checked (%2 rows), %3 leave, %4 join, %5 move, %6 changed and %7 reset "
                       "through the window, %8 clears; %9 headless runs; %10 of %11 on, %12 rows; longest stall %13 ms")
            .arg(m_checked)
            .arg(m_rowsChecked)
            .arg(m_leaves)
            .arg(m_joins)
            .arg(m_moves)
            .arg(m_changes)
            .arg(m_resets)
            .arg(m_clears)
            .arg(m_headlessRuns)
            .arg(online)
            .arg(m_fleet.size())
            .arg(m_window->tableModel().numDevices())
            .arg(m_longestStall));
}

void SoakFinder::end()
{
    if (m_ending)
        return;
    // Stops churn() and new command line runs. The box poll keeps going, so that boxes still to
    // come are answered and counted before the totals are compared.
    m_ending = true;
    m_cycle.stop();
    m_headlessTimer.stop();
    // Last answers, boxes and the last headless run come in meanwhile.
    QTimer::singleShot(3000, this, [this] {
        if (hasFailed())
            return;
        // The event loop stands still here, but QProcess emits finished() from within the wait, so
        // headlessDone() still judges this run.
        if (m_headless.state() != QProcess::NotRunning && !m_headless.waitForFinished(15000))
            return fail(QStringLiteral("the last Vantor run did not end"));
        // One box is due for each change: fewer means a change was not confirmed, more means one
        // was confirmed twice.
        if (m_changeBoxes != m_changes)
            return fail(QStringLiteral("%1 changes through the window, %2 \"Change Accepted\" boxes")
                            .arg(m_changes)
                            .arg(m_changeBoxes));
        if (m_resetBoxes != m_resets)
            return fail(QStringLiteral("%1 resets through the window, %2 \"Device Resetting\" boxes")
                            .arg(m_resets)
                            .arg(m_resetBoxes));
        report();
        say(QStringLiteral("passed"));
        finish();
    });
}
