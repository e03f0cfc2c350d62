// SPDX-License-Identifier: MIT
// Fleets of simulated recorders (1,000, 5,000 and 10,000 by default)
// answering one enquiry at the same instant, seen by a minimal C client
// (one broadcast, replies counted by unique MAC address: the same-run
// baseline), by the headless lister and the window of the finder (in this
// process, so the time of the last row is exact) and by the real program
// (rows listed, peak memory per row); and how many of the replies a bare
// controller decodes, each recorder answering every copy of the enquiry.
//
//   bench/discovery/run [--fleets N,N,...] [--runs R] [--per-sim N]
//
// A recorder costs the simulator a few descriptors, more than one process
// may hold for 10,000 of them, so the fleet is spread over several
// simulator processes sharing the discovery port.

#include "bench.h"
#include "pelfleetlister.h"
#include "programrun.h"
#include "mainwindow.h"
#include "nevdiagnostics.h"
#include "nevvantorcontroller.h"
#include "vantortablemodel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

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

// The simulators in the LAN's simulator namespace: `count` recorders in
// processes of at most `perProcess`, each on a /16 block of its own.
class Simulators
{
public:
    explicit Simulators(const QString& binDir)
        : m_program(binDir + QStringLiteral("/recsim"))
    { }
    ~Simulators() { stop(); }

    bool start(int count, int perProcess)
    {
        stop();
        for (int first = 0, k = 0; first < count; first += perProcess, ++k) {
            const int n = std::min(perProcess, count - first);
            // 20 /24 blocks hold 5,080 addresses.
            const QString base = QStringLiteral("10.77.%1.1").arg(1 + 20 * k);
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("ip"),
                {QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable("VANTOR_SIM_NETNS"), m_program,
                    QStringLiteral("--iface"), qEnvironmentVariable("VANTOR_SIM_IFACE"), QStringLiteral("--generate"),
                    QString::number(n), QStringLiteral("--base-ip"), base, QStringLiteral("--first-serial"),
                    QString::number(first + 1), QStringLiteral("--services"), QStringLiteral("discovery,port21"),
                    QStringLiteral("--exit-on-eof")});
            m_processes.push_back(std::move(process));
        }
        for (auto& process : m_processes) {
            QByteArray out;
            QElapsedTimer clock;
            clock.start();
            while (!out.contains("ready") && clock.elapsed() < 120000 && process->state() != QProcess::NotRunning) {
                process->waitForReadyRead(100);
                out += process->readAllStandardOutput();
            }
            if (!out.contains("ready")) {
                std::fprintf(stderr, "bench_discovery: a simulator did not start:\n%s\n",
                    process->readAllStandardError().constData());
                return false;
            }
        }
        return true;
    }

    void stop()
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning)
                process->closeWriteChannel();
        }
        for (auto& process : m_processes) {
            if (!process->waitForFinished(30000))
                process->kill();
            process->waitForFinished(3000);
        }
        m_processes.clear();
    }

private:
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// One enquiry; ms from the broadcast to the first reply and to the last
// new device.
struct Sweep
{
    int devices = 0;
    double firstMs = 0;
    double lastMs = 0;
    quint64 decoded = 0; // datagrams the controller decoded
};

// The minimal C client of this folder.
Sweep clientSweep(const QString& bin, int expected)
{
    QProcess client;
    client.start(bin + QStringLiteral("/bench_discovery_client"), {QString::number(expected), QStringLiteral("1000")});
    client.waitForFinished(60000);
    const QString out = QString::fromLatin1(client.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("found (\\d+) last_ms ([0-9.]+)")).match(out);
    Sweep sweep;
    if (m.hasMatch()) {
        sweep.devices = m.captured(1).toInt();
        sweep.lastMs = m.captured(2).toDouble();
    }
    return sweep;
}

// settleMs: how long to go on after the last device, for the enquiry's
// copies and their answers.
Sweep controllerSweep(int expected, int waitMs, int settleMs = 0)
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
    if (settleMs > 0)
        spin([] { return false; }, settleMs);
    sweep.devices = model.numDevices();
    sweep.decoded = controller.datagramsDecoded();
    return sweep;
}

// The lister as --list runs it.
Sweep listerSweep(int waitMs)
{
    PelFleetLister lister;
    Sweep sweep;
    QElapsedTimer clock;
    QObject::connect(&lister.tableModel(), &QAbstractItemModel::rowsInserted, [&] {
        sweep.lastMs = clock.nsecsElapsed() / 1e6;
        if (sweep.firstMs == 0)
            sweep.firstMs = sweep.lastMs;
    });
    bool finished = false;
    QObject::connect(&lister, &PelFleetLister::finished, [&] { finished = true; });
    clock.start();
    lister.start(waitMs, false);
    spin([&] { return finished; }, waitMs + 10000);
    sweep.devices = lister.tableModel().numDevices();
    return sweep;
}

// Where the window's longest stall fell: ms after the window was made, and
// the rows listed by then (none: the burst itself was being read).
struct StallPlace
{
    double atMs = 0;
    int rows = 0;
    double cpuMs = 0; // of this thread during the stall: the rest was waiting for a processor
};

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The window, with the longest gap between two 5 ms heartbeats while it
// fills and checks every port.
Sweep windowSweep(int expected, double* longestStallMs, StallPlace* place = nullptr)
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
    double lastCpu = threadCpuMs();
    double stall = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (now - lastBeat > stall && place) {
            place->atMs = now;
            place->rows = window.tableModel().numDevices();
            place->cpuMs = cpu - lastCpu;
        }
        stall = std::max(stall, now - lastBeat);
        lastBeat = now;
        lastCpu = cpu;
    });
    heartbeat.start(5);
    spin([&] { return window.tableModel().numDevices() >= expected; }, 15000);
    // The port checks of the whole fleet, and the last layout.
    spin([&] { return window.portChecks().isIdle(); }, 60000);
    spin([] { return false; }, 500);
    sweep.devices = window.tableModel().numDevices();
    *longestStallMs = stall;
    return sweep;
}

// Vantor --list run by setpriv as nobody, without the privilege that lets
// a socket's receive buffer exceed the system's maximum.
QStringList unprivileged(const QString& vantor)
{
    return {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
        QStringLiteral("--"), vantor, QStringLiteral("--list")};
}

// What the kernel grants such a user: the request capped at
// net.core.rmem_max, then doubled for its own bookkeeping.
int plainReceiveBufferKib()
{
    QFile f(QStringLiteral("/proc/sys/net/core/rmem_max"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const qint64 max = f.readAll().trimmed().toLongLong();
    return int(2 * std::min<qint64>(max, NevVantorController::SocketReceiveBufferSize) / 1024);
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
    const QCommandLineOption fleetsOpt(QStringLiteral("fleets"),
        QStringLiteral("Fleet sizes, comma separated (default 1000,5000,10000)."), QStringLiteral("n,n"),
        QStringLiteral("1000,5000,10000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Repeats of each timed sweep (default 3)."),
        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption perSimOpt(QStringLiteral("per-sim"),
        QStringLiteral("Recorders per simulator process (default 2500)."), QStringLiteral("n"), QStringLiteral("2500"));
    parser.addHelpOption();
    parser.addOptions({binOpt, fleetsOpt, runsOpt, perSimOpt});
    parser.process(app);
    if (qEnvironmentVariableIsEmpty("VANTOR_SIM_NETNS")) {
        std::fprintf(stderr, "bench_discovery: run it through bench/discovery/run (needs the private LAN)\n");
        return 2;
    }
    // Debug lines of every broadcast would only cost time here.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    NevDiagnostics::setEnabled(false);

    const QString bin = parser.value(binOpt);
    std::vector<int> fleets;
    for (const QString& n : parser.value(fleetsOpt).split(QLatin1Char(','), Qt::SkipEmptyParts))
        fleets.push_back(std::max(1, n.toInt()));
    const int runs = std::max(1, parser.value(runsOpt).toInt());
    const int perSim = std::max(1, std::min(5000, parser.value(perSimOpt).toInt()));
    const QString vantor = bin + QStringLiteral("/Vantor");
    Simulators sim(bin);

    // Baselines with one recorder: the program's own memory and the
    // window's stall when there is next to nothing to do.
    if (!sim.start(1, perSim))
        return 1;
    std::vector<double> roundTrips;
    roundTrips.reserve(20);
    for (int i = 0; i < 20; ++i)
        roundTrips.push_back(controllerSweep(1, 2000).firstMs);
    const double roundTrip = Bench::median(roundTrips);
    const ProgramRun listOne = ProgramRun::of(vantor, {QStringLiteral("--list")}, 0);
    const ProgramRun windowOne = ProgramRun::of(vantor, {}, 4000);
    double stallOne = 0;
    windowSweep(1, &stallOne);
    std::printf("baseline: one enquiry to one recorder and back, median of 20: %.2f ms\n", roundTrip);
    std::printf("baseline: Vantor --list with one recorder: %d listed, peak RSS %.1f MB\n", csvRows(listOne.out),
        listOne.peakMb);
    std::printf("baseline: Vantor window with one recorder: peak RSS %.1f MB, longest event-loop stall %.1f ms\n",
        windowOne.peakMb, stallOne);

    for (const int fleet : fleets) {
        if (!sim.start(fleet, perSim))
            return 1;
        std::vector<double> clientLast, listerLast, windowLast, stalls;
        StallPlace worst;
        int clientRows = fleet, listerRows = fleet, windowRows = fleet;
        // Every recorder answers each copy of the enquiry alike: the copies
        // are known without decoding them again.
        const int copiesMs = NevVantorController::EnquiryCopies * NevVantorController::EnquiryInterval + 500;
        const Sweep bare = controllerSweep(fleet, 20000, copiesMs);
        const double decodedEach = double(bare.decoded) / fleet;
        for (int i = 0; i < runs; ++i) {
            const Sweep c = clientSweep(bin, fleet);
            clientRows = std::min(clientRows, c.devices);
            clientLast.push_back(c.lastMs);
            const Sweep l = listerSweep(3000);
            listerRows = std::min(listerRows, l.devices);
            listerLast.push_back(l.lastMs);
            double stall = 0;
            StallPlace place;
            const Sweep w = windowSweep(fleet, &stall, &place);
            windowRows = std::min(windowRows, w.devices);
            windowLast.push_back(w.lastMs);
            if (stalls.empty() || stall > *std::max_element(stalls.begin(), stalls.end()))
                worst = place;
            stalls.push_back(stall);
        }
        int listed = fleet;
        double listPeak = 0;
        for (int i = 0; i < runs; ++i) {
            const ProgramRun list = ProgramRun::of(vantor, {QStringLiteral("--list")}, 0);
            listed = std::min(listed, csvRows(list.out));
            listPeak = std::max(listPeak, list.peakMb);
        }
        // An ordinary user gets no more kernel room than the system's
        // configured maximum allows.
        int listedPlain = fleet;
        for (int i = 0; i < runs; ++i) {
            const ProgramRun list =
                ProgramRun::of(QStandardPaths::findExecutable(QStringLiteral("setpriv")), unprivileged(vantor), 0);
            listedPlain = std::min(listedPlain, list.ok ? csvRows(list.out) : 0);
        }
        // Lists that end when the fleet is quiet, whole process against whole
        // process: the same copies and the same quiet time, the least a C
        // client needs to do it.
        const QString quietMs = QString::number(PelFleetLister::QuietMs);
        std::vector<double> quietClient, quietList;
        int quietListed = fleet;
        int quietClientFound = fleet;
        for (int i = 0; i < runs; ++i) {
            const ProgramRun c = ProgramRun::of(bin + QStringLiteral("/bench_discovery_client"),
                {QStringLiteral("0"), quietMs, QString::number(NevVantorController::EnquiryCopies),
                    QString::number(NevVantorController::EnquiryInterval)},
                0);
            quietClientFound = std::min(quietClientFound, QString::fromLatin1(c.out).section(' ', 1, 1).toInt());
            quietClient.push_back(c.ms);
            const ProgramRun l =
                ProgramRun::of(vantor, {QStringLiteral("--list"), QStringLiteral("--wait"), QStringLiteral("30")}, 0);
            quietListed = std::min(quietListed, csvRows(l.out));
            quietList.push_back(l.ms);
        }
        const double quietC = Bench::median(quietClient);
        const double quietL = Bench::median(quietList);
        const ProgramRun window = ProgramRun::of(vantor, {}, 8000);
        sim.stop();

        const double client = Bench::median(clientLast);
        const double lister = Bench::median(listerLast);
        const double stall = *std::max_element(stalls.begin(), stalls.end());
        const double listPerRow = (listPeak - listOne.peakMb) * 1024.0 / fleet;
        const double windowPerRow = (window.peakMb - windowOne.peakMb) * 1024.0 / fleet;
        std::printf(
            "\n%d recorders answering one enquiry (%d runs; medians, fewest rows, longest stall):\n", fleet, runs);
        std::printf("  C client:             %5d found, last after %7.1f ms\n", clientRows, client);
        std::printf("  bare controller:      %5d found, %.2f datagrams decoded a recorder of the %d it answers\n",
            bare.devices, decodedEach, NevVantorController::EnquiryCopies);
        std::printf("  --list (in-process):  %5d rows,  last after %7.1f ms (%.2fx the C client)\n", listerRows, lister,
            Bench::ratio(lister, client));
        std::printf("  window (in-process):  %5d rows,  last after %7.1f ms, longest event-loop stall %.1f ms\n"
                    "                        (ending %.1f ms after the window was made, %d rows listed by then;\n"
                    "                        %.1f ms of it on a processor)\n",
            windowRows, Bench::median(windowLast), stall, worst.atMs, worst.rows, worst.cpuMs);
        std::printf("  Vantor --list:        %5d listed, peak RSS %.1f MB (%.2f KB a row over one recorder)\n", listed,
            listPeak, listPerRow);
        std::printf("  Vantor --list, as an ordinary user (%d KiB of kernel room): %5d listed\n",
            plainReceiveBufferKib(), listedPlain);
        std::printf("  Vantor window:        peak RSS %.1f MB (%.2f KB a row over one recorder)\n", window.peakMb,
            windowPerRow);
        std::printf("  ended by the quiet:   C client %5d found in %7.1f ms; Vantor --list --wait 30 %5d listed in "
                    "%7.1f ms (%.2fx)\n\n",
            quietClientFound, quietC, quietListed, quietL, Bench::ratio(quietL, quietC));

        const QString n = QString::number(fleet);
        const QString all = QStringLiteral("all %1 in every run").arg(fleet);
        const QString cName = QStringLiteral("C client, last reply");
        Bench::figure(QStringLiteral("discovery %1: C client replies").arg(n), clientRows, QStringLiteral("recorders"),
            QStringLiteral("fleet"), fleet, QString(), QJsonValue());
        Bench::figure(QStringLiteral("discovery %1: Vantor --list rows").arg(n), listed, QStringLiteral("recorders"),
            QStringLiteral("fleet"), fleet, all, listed == fleet);
        Bench::figure(QStringLiteral("discovery %1: Vantor --list rows, ordinary user").arg(n), listedPlain,
            QStringLiteral("recorders"), QStringLiteral("fleet"), fleet, QString(), QJsonValue());
        Bench::figure(QStringLiteral("discovery %1: --list enquiry to last row").arg(n), lister, QStringLiteral("ms"),
            cName, client, QStringLiteral("<= 3x, all rows"),
            listerRows == fleet && client > 0 && lister <= 3 * client);
        Bench::figure(QStringLiteral("discovery %1: Vantor --list ended by the quiet, whole process").arg(n), quietL,
            QStringLiteral("ms"), QStringLiteral("C client, same copies and quiet time"), quietC,
            QStringLiteral("<= 1.5x, all listed in every run"),
            quietListed == fleet && quietC > 0 && quietL <= 1.5 * quietC);
        Bench::figure(QStringLiteral("discovery %1: window rows").arg(n), windowRows, QStringLiteral("recorders"),
            QStringLiteral("fleet"), fleet, all, windowRows == fleet);
        Bench::figure(QStringLiteral("discovery %1: window longest event-loop stall").arg(n), stall,
            QStringLiteral("ms"), QStringLiteral("window, one recorder"), stallOne, QStringLiteral("< 50 ms"),
            stall < 50);
        Bench::figure(QStringLiteral("discovery %1: datagrams decoded a recorder").arg(n), decodedEach,
            QStringLiteral("datagrams"), QStringLiteral("answers a recorder sends (enquiry copies)"),
            NevVantorController::EnquiryCopies, QStringLiteral("<= 1, all found"),
            bare.devices == fleet && bare.decoded <= quint64(fleet));
        Bench::figure(QStringLiteral("discovery %1: Vantor --list peak memory a row").arg(n), listPerRow,
            QStringLiteral("KB"), QStringLiteral("Vantor --list, one recorder (MB)"), listOne.peakMb, QString(),
            QJsonValue());
        Bench::figure(QStringLiteral("discovery %1: Vantor window peak memory a row").arg(n), windowPerRow,
            QStringLiteral("KB"), QStringLiteral("Vantor window, one recorder (MB)"), windowOne.peakMb, QString(),
            QJsonValue());
    }
    return 0;
}
