// SPDX-License-Identifier: MIT
// Port status of the whole fleet: the window broadcasts its enquiry, lists
// every recorder and checks port 21 of each. Prints the time from the
// enquiry until every row is green, beside the time one check of one
// recorder takes in the same run, and the longest event-loop stall seen
// while the checks ran. Runs on the private LAN (bench/finder/run).
//   bench_portstatus [--recorders N]

#include "bench.h"
#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds until one check of the recorder at address reports.
double oneCheck(uint32_t address)
{
    NevConnectionChecker checker;
    bool done = false;
    NevNetworkStatus status = NetStatusUnknown;
    QObject::connect(&checker, &NevConnectionChecker::portStatus, [&](const NevDevice&, NevPort, NevNetworkStatus s) {
        status = s;
        done = true;
    });
    const NevDevice device(1, DEV_HYDREL_HF, PelNetHostInfo(address));
    QElapsedTimer t;
    t.start();
    checker.checkPort(device, PORT_FTP);
    if (!Bench::waitUntil([&] { return done; }, 5000) || status != NetStatusOk)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    int recorders = 1000;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--recorders"));
    if (at > 0 && at + 1 < args.size())
        recorders = args[at + 1].toInt();

    const QString simNs = qEnvironmentVariable("VANTOR_SIM_NETNS");
    if (simNs.isEmpty()) {
        std::fprintf(stderr, "bench_portstatus: run it through bench/finder/run (needs the private LAN)\n");
        return 2;
    }
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral("ip"),
        {"netns", "exec", simNs, qEnvironmentVariable("VANTOR_BIN_DIR") + "/recsim", "--iface",
            qEnvironmentVariable("VANTOR_SIM_IFACE"), "--generate", QString::number(recorders), "--base-ip",
            qEnvironmentVariable("VANTOR_FLEET_BASE"), "--set", "port21=open", "--exit-on-eof"});
    QByteArray simOut;
    if (!Bench::waitUntil(
            [&] {
                simOut += sim.readAllStandardOutput();
                return simOut.contains("ready");
            },
            60000)) {
        std::fprintf(stderr, "bench_portstatus: the simulator did not start\n");
        return 1;
    }

    // Baseline: one check of one recorder, the median of a few.
    const uint32_t first = QHostAddress(qEnvironmentVariable("VANTOR_FLEET_BASE")).toIPv4Address();
    std::vector<double> singles;
    singles.reserve(15);
    for (int i = 0; i < 15; ++i)
        singles.push_back(oneCheck(first));
    std::sort(singles.begin(), singles.end());
    const double single = singles[singles.size() / 2];

    // The window: its constructor sends the enquiry.
    qint64 longestStall = 0;
    qint64 lastTick = 0;
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    window.show();
    int listedAt = -1;
    int finalAt = -1;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick - ticker.interval());
        lastTick = now;
        const auto& list = window.tableModel().deviceList();
        if (listedAt < 0 && list.size() >= recorders)
            listedAt = int(now);
        if (finalAt < 0 && list.size() >= recorders &&
            std::all_of(list.begin(), list.end(), [](const auto& d) { return d->netStat() == NetStatusOk; }))
            finalAt = int(now);
    });
    lastTick = clock.elapsed();
    ticker.start();
    Bench::waitUntil([&] { return finalAt >= 0; }, 15000);
    ticker.stop();

    const int listed = window.tableModel().numDevices();
    int green = 0;
    for (const auto& d : window.tableModel().deviceList())
        green += d->netStat() == NetStatusOk;
    std::printf("recorders %d, listed %d, green %d, one check %.2f ms, every row final after %d ms "
                "(all listed after %d ms), longest stall %lld ms\n",
        recorders, listed, green, single, finalAt, listedAt, static_cast<long long>(longestStall));
    const double finalSeconds = finalAt >= 0 ? finalAt / 1000.0 : 15.0;
    Bench::figure("port status: every row final", finalSeconds * 1000, "ms", "one check of one recorder", single,
        "all final within 2000 ms", finalAt >= 0 && finalAt <= 2000 && green == recorders);
    Bench::figure("port status: longest event-loop stall", double(longestStall), "ms", "one check of one recorder",
        single, "no stall over 100 ms", longestStall <= 100);

    sim.closeWriteChannel();
    sim.waitForFinished(5000);
    return 0;
}
