// SPDX-License-Identifier: MIT
// Processor time per megabyte of samples, whole process, start-up
// included: vantorctl stream against the least a C program can do with the
// same stream (bench_stream_reader: read it, find the samples), and
// vantorctl log against that program writing the samples to a file. Each
// runs the same time against the same simulated recorder, which sends as
// fast as it can, little-endian so that the logger keeps the samples as
// they come, as the C program does; the baselines run before and after,
// so that a drift of the machine shows in neither figure alone.
//   bench_streamcpu --recsim PATH --vantorctl PATH --reader PATH [--seconds N] [--rounds N]

#include "bench.h"
#include "programrun.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

namespace {

const char* const Host = "127.0.0.2";
constexpr int StreamPort = 51678;
constexpr int BytesPerSample = 3;

struct Sample
{
    double cpuSeconds = 0;
    double sampleBytes = 0;
    double cpuPerMb() const { return sampleBytes > 0 ? cpuSeconds / (sampleBytes / 1e6) : 0; }
};

// The sample bytes of every WAV file in a folder, from their data chunks.
double wavSampleBytes(const QString& folder)
{
    double total = 0;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (const QString& name : files) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = f.read(64 * 1024);
        qint64 at = 12;
        while (at + 8 <= head.size()) {
            const auto* p = reinterpret_cast<const uchar*>(head.constData() + at);
            const quint32 size = quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24;
            if (head.mid(int(at), 4) == "data") {
                // A file still growing when the logger was stopped says
                // less than it holds; its length tells.
                total += double(std::min<qint64>(size, f.size() - at - 8));
                break;
            }
            at += 8 + size + (size & 1);
        }
    }
    return total;
}

Sample reader(const QString& program, int seconds, const QString& outFile = QString())
{
    QStringList args {QLatin1String(Host), QString::number(StreamPort), QString::number(seconds)};
    if (!outFile.isEmpty())
        args << outFile;
    const ProgramRun run = ProgramRun::of(program, args);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("samples (\\d+)")).match(run.out);
    Sample s;
    if (run.ok && m.hasMatch())
        s = {run.cpuSeconds, m.captured(1).toDouble()};
    return s;
}

Sample stream(const QString& vantorctl, int seconds)
{
    const ProgramRun run = ProgramRun::of(
        vantorctl, {QStringLiteral("stream"), QLatin1String(Host), "--seconds", QString::number(seconds)});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Stopped after .*: (\\d+) samples?")).match(run.out);
    Sample s;
    if (run.ok && m.hasMatch())
        s = {run.cpuSeconds, m.captured(1).toDouble() * BytesPerSample};
    return s;
}

Sample log(const QString& vantorctl, int seconds, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const ProgramRun run = ProgramRun::of(vantorctl,
        {QStringLiteral("log"), QLatin1String(Host), "--out", folder, "--once", "--silence", "60"},
        seconds * 1000 + 300); // about its start-up more than the others'
    Sample s;
    if (run.ok)
        s = {run.cpuSeconds, wavSampleBytes(folder)};
    return s;
}

double medianOf(const std::vector<Sample>& samples)
{
    std::vector<double> v;
    v.reserve(samples.size());
    for (const Sample& s : samples)
        v.push_back(s.cpuPerMb());
    return Bench::median(v);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Processor time per MB of samples: vantorctl stream and log against a C reader.");
    p.addHelpOption();
    const QCommandLineOption recsimOpt("recsim", "The recorder simulator.", "path");
    const QCommandLineOption ctlOpt("vantorctl", "The client.", "path");
    const QCommandLineOption readerOpt("reader", "The C reader.", "path");
    const QCommandLineOption secondsOpt("seconds", "Length of each run (default 4).", "n", "4");
    const QCommandLineOption roundsOpt("rounds", "Runs of each program (default 3).", "n", "3");
    p.addOptions({recsimOpt, ctlOpt, readerOpt, secondsOpt, roundsOpt});
    p.process(app);
    const int seconds = p.value(secondsOpt).toInt();
    const int rounds = p.value(roundsOpt).toInt();

    QTemporaryFile fleet;
    // Files on the disk, as a user's would be: the logger claims space
    // ahead, which costs a memory file system a cleared page per page.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QJsonObject rec {{"serial", 1}, {"type", 5}, {"mac", "00:1a:2b:3c:4d:01"}, {"ip", Host},
        {"mask", "255.0.0.0"}, {"mode", "static"}, {"streamRate", 512000}, {"streamBits", 24},
        {"streamSignal", "counter"}, {"streamPacing", "fast"}, {"streamByteOrder", "little"}};
    QProcess sim;
    if (!Bench::startStreamSimulator(sim, fleet, p.value(recsimOpt), rec)) {
        std::fprintf(stderr, "bench_streamcpu: the simulator did not start\n");
        return 1;
    }

    const QString readerPath = p.value(readerOpt);
    const QString ctl = p.value(ctlOpt);
    const QString rawFile = scratch.filePath("raw");
    const QString wavFolder = scratch.filePath("wav");
    std::vector<Sample> plain, writing, streamed, logged;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(reader(readerPath, seconds));
        streamed.push_back(stream(ctl, seconds));
        writing.push_back(reader(readerPath, seconds, rawFile));
        logged.push_back(log(ctl, seconds, wavFolder));
        plain.push_back(reader(readerPath, seconds));
        writing.push_back(reader(readerPath, seconds, rawFile));
        QFile::remove(rawFile);
    }
    sim.closeWriteChannel();
    sim.waitForFinished(3000);

    // Every run must have carried samples: a run that got none would
    // make any figure.
    bool allCarried = true;
    for (const auto* set : {&plain, &writing, &streamed, &logged}) {
        for (const Sample& s : *set)
            allCarried = allCarried && s.sampleBytes > 1e6;
    }
    const auto show = [](const char* what, const std::vector<Sample>& set) {
        for (const Sample& s : set)
            std::printf("%-22s %7.3f s CPU for %8.1f MB of samples: %.2f ms/MB\n", what, s.cpuSeconds,
                s.sampleBytes / 1e6, s.cpuPerMb() * 1000);
    };
    show("C reader", plain);
    show("vantorctl stream", streamed);
    show("C reader that writes", writing);
    show("vantorctl log", logged);
    if (!allCarried) {
        std::fprintf(stderr, "bench_streamcpu: a run carried no samples\n");
        return 1;
    }
    const double plainMs = medianOf(plain) * 1000, streamMs = medianOf(streamed) * 1000;
    const double writingMs = medianOf(writing) * 1000, logMs = medianOf(logged) * 1000;
    const double streamRatio = Bench::ratio(streamMs, plainMs), logRatio = Bench::ratio(logMs, writingMs);
    std::printf("stream  %.2f ms/MB against %.2f: %.2fx\nlog     %.2f ms/MB against %.2f: %.2fx\n", streamMs, plainMs,
        streamRatio, logMs, writingMs, logRatio);
    Bench::figure("vantorctl stream, processor time per MB of samples", streamMs, "ms/MB", "a C reader of the stream",
        plainMs, streamRatio, "<= 1.5", streamRatio <= 1.5);
    Bench::figure("vantorctl log, processor time per MB of samples", logMs, "ms/MB",
        "a C reader writing the samples to a file", writingMs, logRatio, "<= 1.2", logRatio <= 1.2);
    return 0;
}
