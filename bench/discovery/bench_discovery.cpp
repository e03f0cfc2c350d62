// A fleet of simulated recorders (1000 by default) answering one enquiry at
// the same instant, seen by the discovery controller alone, by the headless
// lister and the window of the finder (in this process, so the time of the
// last row is exact) and by the real program (rows listed, peak memory).
// Every figure stands beside a baseline measured in the same run: one
// enquiry to one recorder, and the same program against that one recorder.
//
//   bench/discovery/run [--fleet N] [--runs R]      (builds its own private LAN)

#include "bench.h"
#include "headlesslister.h"
#include "mainwindow.h"
#include "nevvantorcontroller.h"
#include "vantortablemodel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the event loop until done() or timeoutMs.
void spin(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The simulator in the LAN's simulator namespace.
class Simulator
{
public:
    explicit Simulator(const QString& binDir) : m_program(binDir + QStringLiteral("/recsim")) {}
    ~Simulator() { stop(); }

    bool start(int count)
    {
        stop();
        m_process.start(QStringLiteral("ip"),
                        {QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable("VANTOR_SIM_NETNS"),
                         m_program, QStringLiteral("--iface"), qEnvironmentVariable("VANTOR_SIM_IFACE"),
                         QStringLiteral("--generate"), QString::number(count), QStringLiteral("--base-ip"),
                         qEnvironmentVariable("VANTOR_FLEET_BASE", QStringLiteral("10.77.1.1")),
                         QStringLiteral("--first-serial"), QStringLiteral("1"), QStringLiteral("--exit-on-eof")});
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("ready") && clock.elapsed() < 60000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        if (!out.contains("ready")) {
            std::fprintf(stderr, "bench_discovery: the simulator did not start:\n%s\n",
                         m_process.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QString m_program;
    QProcess m_process;
};

// One enquiry with a bare controller; ms from the broadcast to the first
// reply and to the last new device.
struct Sweep
{
    int devices = 0;
    double firstMs = 0;
    double lastMs = 0;
};

Sweep controllerSweep(int expected, int waitMs)
{
    NevVantorController controller;
    VantorTableModel model;
    Sweep sweep;
    QElapsedTimer clock;
    QObject::connect(&controller, &NevVantorController::deviceFound, [&](std::shared_ptr<NevDevice> dev) {
        const int before = model.numDevices();
        model.addDevice(dev);
        if (model.numDevices() > before) {
            const double t = clock.nsecsElapsed() / 1e6;
            if (before == 0)
                sweep.firstMs = t;
            sweep.lastMs = t;
        }
    });
    clock.start();
    controller.netEnquire(NevDevice());
    spin([&] { return model.numDevices() >= expected; }, waitMs);
    spin([] { return false; }, 200); // anything late or doubled
    sweep.devices = model.numDevices();
    return sweep;
}

// The finder's own objects in this process: the lister, or the window with
// the longest gap between two 5 ms heartbeats while it fills.
Sweep listerSweep(int expected)
{
    HeadlessLister lister;
    Sweep sweep;
    QElapsedTimer clock;
    QObject::connect(&lister.tableModel(), &QAbstractItemModel::rowsInserted, [&] {
        sweep.lastMs = clock.nsecsElapsed() / 1e6;
        if (sweep.firstMs == 0)
            sweep.firstMs = sweep.lastMs;
    });
    bool finished = false;
    QObject::connect(&lister, &HeadlessLister::finished, [&] { finished = true; });
    clock.start();
    lister.start(3000, false);
    spin([&] { return finished; }, 10000);
    sweep.devices = lister.tableModel().numDevices();
    Q_UNUSED(expected)
    return sweep;
}

Sweep windowSweep(int expected, double* longestStallMs)
{
    QElapsedTimer clock;
    clock.start();
    MainWindow window; // sends the first enquiry
    Sweep sweep;
    QObject::connect(&window.tableModel(), &QAbstractItemModel::rowsInserted, [&] {
        sweep.lastMs = clock.nsecsElapsed() / 1e6;
        if (sweep.firstMs == 0)
            sweep.firstMs = sweep.lastMs;
    });
    window.show();
    QTimer heartbeat;
    double lastBeat = clock.nsecsElapsed() / 1e6;
    double stall = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        stall = std::max(stall, now - lastBeat);
        lastBeat = now;
    });
    heartbeat.start(5);
    spin([&] { return window.tableModel().numDevices() >= expected; }, 10000);
    spin([] { return false; }, 1500); // layout and port checks settle
    sweep.devices = window.tableModel().numDevices();
    *longestStallMs = stall;
    return sweep;
}

// The real program: its standard output and its peak resident memory (from
// the kernel's accounting at exit). killAfterMs > 0 ends a program that
// would not stop by itself (the window).
struct ProgramRun
{
    QByteArray out;
    double peakMb = 0;
    bool ok = false;
};

ProgramRun runProgram(const QString& program, const QStringList& args, int killAfterMs)
{
    ProgramRun run;
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0)
        return run;
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    char buffer[65536];
    for (;;) {
        pollfd p{pipeFd[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            const ssize_t n = ::read(pipeFd[0], buffer, sizeof(buffer));
            if (n > 0) {
                run.out.append(buffer, static_cast<int>(n));
                continue;
            }
            if (n == 0)
                break;
        }
        if (!killed && killAfterMs > 0 && clock.elapsed() > killAfterMs) {
            ::kill(pid, SIGTERM);
            killed = true;
        }
        if (clock.elapsed() > 60000) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.peakMb = usage.ru_maxrss / 1024.0;
    run.ok = killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return run;
}

int csvRows(const QByteArray& csv)
{
    QSet<QByteArray> macs;
    const QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            macs.insert(lines.at(i).split(',').value(7));
    }
    return macs.size();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption binOpt(QStringLiteral("bin"), QStringLiteral("Built programs."), QStringLiteral("dir"),
                                    QCoreApplication::applicationDirPath());
    const QCommandLineOption fleetOpt(QStringLiteral("fleet"), QStringLiteral("Recorders (default 1000)."),
                                      QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Repeats of each timed sweep (default 3)."),
                                     QStringLiteral("n"), QStringLiteral("3"));
    parser.addHelpOption();
    parser.addOptions({binOpt, fleetOpt, runsOpt});
    parser.process(app);
    if (qEnvironmentVariableIsEmpty("VANTOR_SIM_NETNS")) {
        std::fprintf(stderr, "bench_discovery: run it through bench/discovery/run (needs the private LAN)\n");
        return 2;
    }
    // Debug lines of every broadcast would only cost time here.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const QString bin = parser.value(binOpt);
    const int fleet = std::max(1, parser.value(fleetOpt).toInt());
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    const QString vantor = bin + QStringLiteral("/Vantor");
    Simulator sim(bin);

    // Baselines: one recorder.
    if (!sim.start(1))
        return 1;
    std::vector<double> roundTrips;
    for (int i = 0; i < 20; ++i)
        roundTrips.push_back(controllerSweep(1, 2000).firstMs);
    const double roundTrip = median(roundTrips);
    const ProgramRun listOne = runProgram(vantor, {QStringLiteral("--list")}, 0);
    const ProgramRun windowOne = runProgram(vantor, {}, 4000);
    std::printf("baseline: one enquiry to one recorder and back, median of 20: %.2f ms\n", roundTrip);
    std::printf("baseline: Vantor --list with one recorder: %d listed, peak RSS %.1f MB\n", csvRows(listOne.out),
                listOne.peakMb);
    std::printf("baseline: Vantor window with one recorder: peak RSS %.1f MB\n", windowOne.peakMb);

    // The fleet.
    if (!sim.start(fleet))
        return 1;
    std::vector<double> controllerLast, listerLast, windowLast, stalls;
    int controllerRows = fleet, listerRows = fleet, windowRows = fleet;
    for (int i = 0; i < runs; ++i) {
        const Sweep c = controllerSweep(fleet, 10000);
        controllerRows = std::min(controllerRows, c.devices);
        controllerLast.push_back(c.lastMs);
        const Sweep l = listerSweep(fleet);
        listerRows = std::min(listerRows, l.devices);
        listerLast.push_back(l.lastMs);
        double stall = 0;
        const Sweep w = windowSweep(fleet, &stall);
        windowRows = std::min(windowRows, w.devices);
        windowLast.push_back(w.lastMs);
        stalls.push_back(stall);
    }
    const ProgramRun list = runProgram(vantor, {QStringLiteral("--list")}, 0);
    const ProgramRun listOneSecond = runProgram(vantor, {QStringLiteral("--list"), QStringLiteral("--wait"), QStringLiteral("1")}, 0);
    const ProgramRun window = runProgram(vantor, {}, 6000);
    sim.stop();

    const int listed = csvRows(list.out);
    const int listedInOneSecond = csvRows(listOneSecond.out);
    std::printf("\n%d recorders answering one enquiry (%d runs, medians):\n", fleet, runs);
    std::printf("  controller alone:   %4d found, last after %7.1f ms (%.0fx the round trip)\n", controllerRows,
                median(controllerLast), median(controllerLast) / roundTrip);
    std::printf("  --list (in-process): %4d rows,  last after %7.1f ms (%.0fx)\n", listerRows, median(listerLast),
                median(listerLast) / roundTrip);
    std::printf("  window (in-process): %4d rows,  last after %7.1f ms (%.0fx), longest event-loop stall %.1f ms\n",
                windowRows, median(windowLast), median(windowLast) / roundTrip, median(stalls));
    std::printf("  Vantor --list:       %4d listed, peak RSS %.1f MB (%.2fx one recorder); with --wait 1: %d listed\n",
                listed, list.peakMb, list.peakMb / listOne.peakMb, listedInOneSecond);
    std::printf("  Vantor window:       peak RSS %.1f MB (%.2fx one recorder)\n\n", window.peakMb,
                window.peakMb / windowOne.peakMb);

    const QString rt = QStringLiteral("one enquiry, one recorder");
    const QString all = QStringLiteral("all %1").arg(fleet);
    Bench::figure(QStringLiteral("discovery: Vantor --list rows"), listed, QStringLiteral("recorders"),
                  QStringLiteral("fleet"), fleet, all, listed == fleet);
    Bench::figure(QStringLiteral("discovery: Vantor --list --wait 1 rows"), listedInOneSecond,
                  QStringLiteral("recorders"), QStringLiteral("fleet"), fleet, all, listedInOneSecond == fleet);
    Bench::figure(QStringLiteral("discovery: --list enquiry to last row"), median(listerLast), QStringLiteral("ms"),
                  rt, roundTrip, QStringLiteral("<= 1000 ms, all rows"),
                  listerRows == fleet && median(listerLast) <= 1000);
    Bench::figure(QStringLiteral("discovery: window rows"), windowRows, QStringLiteral("recorders"),
                  QStringLiteral("fleet"), fleet, all, windowRows == fleet);
    Bench::figure(QStringLiteral("discovery: window enquiry to last row"), median(windowLast), QStringLiteral("ms"),
                  rt, roundTrip, QStringLiteral("<= 2000 ms, all rows"),
                  windowRows == fleet && median(windowLast) <= 2000);
    Bench::figure(QStringLiteral("discovery: window longest event-loop stall"), median(stalls), QStringLiteral("ms"),
                  rt, roundTrip, QStringLiteral("< 100 ms"), median(stalls) < 100);
    Bench::figure(QStringLiteral("discovery: controller enquiry to last device"), median(controllerLast),
                  QStringLiteral("ms"), rt, roundTrip, all, controllerRows == fleet);
    Bench::figure(QStringLiteral("discovery: Vantor --list peak RSS"), list.peakMb, QStringLiteral("MB"),
                  QStringLiteral("Vantor --list, one recorder"), listOne.peakMb, QString(), true);
    Bench::figure(QStringLiteral("discovery: Vantor window peak RSS"), window.peakMb, QStringLiteral("MB"),
                  QStringLiteral("Vantor window, one recorder"), windowOne.peakMb, QString(), true);
    return 0;
}
