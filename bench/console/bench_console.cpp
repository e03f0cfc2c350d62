// SPDX-License-Identifier: MIT
// The live sound pictures on a 512 kS/s 24-bit stream: the stream logged
// to WAV files with the live sound pane drawing it (offscreen), against the
// same stream logged without the pane, in one run. CPU time of this process
// per second of stream, and the longest gap between two heartbeats of the
// event loop while it runs.

#include "bench.h"
#include "levelmeterwidget.h"
#include "livesoundpane.h"
#include "nevstreamcontroller.h"
#include "peldiagnostics.h"
#include "pelwavlogger.h"
#include "spectrogramwidget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// A loopback address, shared by the simulator's fleet entry and the controller that connects to
// it.
const char* const HOST = "127.0.0.2";
constexpr double RATE = 512000;
// An idle loop therefore shows gaps of about 5 ms, not 0.
constexpr int HEARTBEAT_MS = 5;

// RUSAGE_SELF adds up all threads of this process, so work done off the main thread counts too,
// while the simulator, a separate process, does not.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 bytesUnder(const QString& dir)
{
    qint64 n = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        n += it.fileInfo().size();
    }
    return n;
}

struct Run
{
    double streamSeconds = 0; // of samples received while measuring
    double wallSeconds = 0;
    double cpuPerStreamSecond = 0;
    double longestStallMs = 0;
    quint64 frames = 0; // counted off the stream signals
    quint64 paneFrames = 0; // as the pane counted them
    quint64 columns = 0;
    quint64 paints = 0;
    qint64 wavBytes = 0;
    QString meterText;
    // The longest gaps between heartbeats: (ms into the run, gap in ms).
    std::vector<std::pair<double, double>> worst;
};

// An entry of (2500, 12.3) reads "12.3 ms at 2.50 s".
QString worstText(const Run& r)
{
    QStringList parts;
    for (const auto& w : r.worst)
        parts << QStringLiteral("%1 ms at %2 s").arg(w.second, 0, 'f', 1).arg(w.first / 1000, 0, 'f', 2);
    return parts.join(QStringLiteral(", "));
}

// Streams from the simulator into a WAV logger, and into a pane if asked, lets that settle for two
// seconds, then measures for the given time. Both kinds of run share this path, so that the pane
// is the only difference between them. A stream that does not start within 5 s returns a Run of
// zeros, which main's checks on the frames and WAV bytes turn into a failure.
Run runStream(double seconds, bool withPane)
{
    Run r;
    // The directory and its files are deleted on return, so their size has to be taken before
    // that.
    QTemporaryDir out;
    NevStreamController controller(PORT_STREAM);
    controller.setIpAddr(HOST);
    PelWavLogger logger(60, out.path(), QStringLiteral("bench"));
    QObject::connect(&controller, &NevStreamController::eventHeader, &logger, &PelWavLogger::handleWavEventHdr);
    QObject::connect(&controller, &NevStreamController::streamData, &logger, &PelWavLogger::handleWavData);
    bool counting = false;
    // Connected from the start but counting only while the flag is set, which leaves the
    // settling-in time out of the figures.
    QObject::connect(&controller, &NevStreamController::streamData, [&](std::shared_ptr<NevStreamDataPayload> d) {
        if (counting && d && d->data())
            r.frames += d->data()->numSamples();
    });

    // Declared after the controller, so the pane is destroyed before the controller it was given.
    std::unique_ptr<LiveSoundPane> pane;
    if (withPane) {
        pane = std::make_unique<LiveSoundPane>();
        pane->resize(1000, 520);
        pane->show();
        pane->setStreamController(&controller);
    }
    controller.startStream();
    if (!Bench::waitUntil([&] { return controller.isStreaming(); }, 5000))
        return r;
    Bench::runFor(2.0); // settled in: the first header, the pane laid out

    QElapsedTimer clock;
    clock.start();
    // The first gap is measured from the start of the clock.
    double lastBeat = 0;
    QTimer heartbeat;
    // The default coarse timer trades accuracy for fewer wakeups, and its own jitter would blur
    // the gaps.
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        const double gap = now - lastBeat;
        r.longestStallMs = std::max(r.longestStallMs, gap);
        // Keeps the five longest gaps, longest first, so back() is the smallest kept. With 9, 8,
        // 7, 6 and 5 ms held, a gap of 7.5 goes in and 5 drops out. The size test comes first
        // because back() needs a vector that is not empty.
        if (r.worst.size() < 5 || gap > r.worst.back().second) {
            r.worst.emplace_back(now, gap);
            std::sort(r.worst.begin(), r.worst.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            if (r.worst.size() > 5)
                r.worst.pop_back();
        }
        lastBeat = now;
    });
    heartbeat.start(HEARTBEAT_MS);
    // The pane has been counting since it was attached, so its counters are read here and
    // subtracted later. The event loop does not run between these readings and the start of
    // counting; main requires both frame counts to be equal.
    const quint64 paneStart = pane ? pane->framesReceived() : 0;
    const quint64 columnsStart = pane ? pane->spectrogram()->columnsAdded() : 0;
    const quint64 paintsStart = pane ? pane->spectrogram()->paintCount() : 0;
    const double cpuStart = cpuSeconds();
    counting = true;
    Bench::runFor(seconds);
    counting = false;
    r.wallSeconds = Bench::seconds(clock);
    const double cpu = cpuSeconds() - cpuStart;
    heartbeat.stop();

    // 7680000 frames at 512000 per second are 15 s of stream.
    r.streamSeconds = double(r.frames) / RATE;
    // Divided by the stream received, not by the time passed, so a run that falls behind does not
    // look cheaper: 3 CPU seconds over 15 s of stream give 0.2, over 10 s they give 0.3.
    r.cpuPerStreamSecond = r.streamSeconds > 0 ? cpu / r.streamSeconds : 0;
    if (pane) {
        r.paneFrames = pane->framesReceived() - paneStart;
        r.columns = pane->spectrogram()->columnsAdded() - columnsStart;
        r.paints = pane->spectrogram()->paintCount() - paintsStart;
        r.meterText = pane->levelMeter()->channelText(0);
    }
    controller.stopStream();
    logger.stopLogging();
    // Summed after the stream and the logger have been told to stop. The total includes the
    // settling-in time, so it exceeds what the counted frames alone would take.
    r.wavBytes = bytesUnder(out.path());
    return r;
}

} // namespace

// Runs the same stream three times against one simulator, prints the comparison, checks that the
// work was really done and only then reports the figures.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bench::quietDebugMessages();
    // The WAV writer's lines about each file it opens and closes.
    PelDiagnostics::setEnabled(false);
    QCommandLineParser p;
    p.setApplicationDescription("The live sound pane on a 512 kS/s 24-bit stream against the stream logged alone.");
    p.addHelpOption();
    const QCommandLineOption recsimOpt("recsim", "The recorder simulator.", "path");
    const QCommandLineOption secondsOpt("seconds", "Length of each measured run (default 15).", "n", "15");
    p.addOptions({recsimOpt, secondsOpt});
    p.process(app);
    const double seconds = p.value(secondsOpt).toDouble();

    QTemporaryFile fleet;
    const QJsonObject rec {{"serial", 1}, {"type", 5}, {"mac", "00:1a:2b:3c:4d:01"}, {"ip", HOST},
        {"mask", "255.0.0.0"}, {"mode", "static"}, {"streamRate", int(RATE)}, {"streamBits", 24},
        {"streamSignal", "sine"}, {"streamSineHz", 50000}, {"streamSensitivity", -1700}};
    QProcess sim;
    if (!Bench::startStreamSimulator(sim, fleet, p.value(recsimOpt), rec)) {
        fprintf(stderr, "bench_console: the simulator did not start\n");
        return 1;
    }

    // Baselines on both sides of the pane's run, so that a drift of the
    // machine shows in neither figure alone.
    const Run before = runStream(seconds, false);
    const Run pane = runStream(seconds, true);
    const Run after = runStream(seconds, false);
    // Closing its standard input is what tells the simulator, started with --exit-on-eof, to
    // finish.
    sim.closeWriteChannel();
    sim.waitForFinished(3000);

    const double baseCpu = (before.cpuPerStreamSecond + after.cpuPerStreamSecond) / 2;
    // The worse of the two baselines, where the CPU baseline is their mean: a stall is a maximum,
    // and averaging would hide it.
    const double baseStall = std::max(before.longestStallMs, after.longestStallMs);
    // Seconds of stream per second of wall time: 14.7 s received in 15 s give 0.98, the least that
    // meets the target.
    const double keptUp = pane.wallSeconds > 0 ? pane.streamSeconds / pane.wallSeconds : 0;
    const double baseKeptUp = before.wallSeconds > 0 ? before.streamSeconds / before.wallSeconds : 0;

    printf("%-26s %12s %12s %12s %10s %10s %10s\n", "run", "stream s", "CPU s / s", "stall ms", "columns", "paints",
        "WAV MB");
    auto row = [](const char* name, const Run& r) {
        printf("%-26s %12.2f %12.4f %12.1f %10llu %10llu %10.1f\n", name, r.streamSeconds, r.cpuPerStreamSecond,
            r.longestStallMs, static_cast<unsigned long long>(r.columns), static_cast<unsigned long long>(r.paints),
            double(r.wavBytes) / 1e6);
    };
    row("logged, no window (before)", before);
    row("logged, live sound pane", pane);
    row("logged, no window (after)", after);
    printf("meter: %s\n", qPrintable(pane.meterText));
    printf("longest gaps, before: %s\n", qPrintable(worstText(before)));
    printf("longest gaps, pane:   %s\n", qPrintable(worstText(pane)));
    printf("longest gaps, after:  %s\n", qPrintable(worstText(after)));

    // The work was done: every frame of the stream reached the pane, the
    // spectrogram drew its 25 columns a second and the window was painted.
    bool done = true;
    // Reports each failed check and carries on, so one run shows every problem; done never returns
    // to true.
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            fprintf(stderr, "bench_console: %s\n", what);
            done = false;
        }
    };
    check(pane.frames > 0 && pane.paneFrames == pane.frames, "the pane did not see every frame of the stream");
    const double columnsExpected = pane.streamSeconds * LiveSoundPane::COLUMNS_PER_SECOND;
    // Two columns of slack allow for those cut by the edges of the measured time: at 25 a second,
    // 15 s expect 375, and 373 to 377 pass.
    check(std::fabs(double(pane.columns) - columnsExpected) <= 2,
        "the spectrogram drew fewer columns than the stream holds");
    // Five paints a second are enough, so a 15 s run needs 75.
    check(pane.paints >= quint64(seconds * 5), "the spectrogram was hardly painted");
    // The RMS of a sine lies 3 dB below its peak, hence -9.0 beside -6.0. Only the beginning of
    // the text is compared.
    check(pane.meterText.startsWith(QStringLiteral("peak -6.0, RMS -9.0 dBFS")),
        "the meter does not show the stream's level");
    // Three bytes for each 24-bit sample: 15 s of stream need more than 23.04 MB on disk.
    check(pane.wavBytes > qint64(pane.streamSeconds * RATE * 3), "the stream was not logged beside the pane");
    check(before.wavBytes > qint64(before.streamSeconds * RATE * 3), "the baseline stream was not logged");

    // A failed check leaves every figure unmet, since a pane that skipped work would look cheap.
    Bench::figure("live sound pane, CPU per second of a 512 kS/s 24-bit stream", pane.cpuPerStreamSecond, "CPU s/s",
        "the stream logged without the window", baseCpu, "real time: < 1 CPU s/s, stream kept up",
        done && pane.cpuPerStreamSecond < 1.0 && keptUp >= 0.98);
    Bench::figure("live sound pane, stream received per second", keptUp, "s/s", "the stream logged without the window",
        baseKeptUp, ">= 0.98", done && keptUp >= 0.98);
    Bench::figure("live sound pane, longest event-loop stall", pane.longestStallMs, "ms",
        "the stream logged without the window", baseStall, "< 30 ms", done && pane.longestStallMs < 30.0);
    // The exit status follows the checks alone; a missed target shows in its figure and still
    // exits with 0.
    return done ? 0 : 1;
}
