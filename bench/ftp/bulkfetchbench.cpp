// SPDX-License-Identifier: MIT
#include "bulkfetchbench.h"

#include "bench.h"
#include "ftpbenchtools.h"
#include "pingtime.h"
#include "recordingtree.h"
#include "vsftpdserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace FtpBench;

namespace {

const QDateTime kFirst(QDate(2021, 6, 1), QTime(0, 0), Qt::UTC);

QStringList namesOf(const QString& serial, int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << RecordingTree::recordingName(serial, kFirst.addSecs(qint64(k) * 300));
    return names;
}

// A recorder's folder served by a vsftpd of its own, and an empty folder
// for the copies beside it, on the same disk.
struct Site
{
    Site(const QString& scratch, const QString& name)
        : copies(scratch + "/" + name + "-copies")
        , made(QDir().mkpath(scratch + "/" + name) && QDir().mkpath(copies))
        , tree(scratch + "/" + name)
    { }
    ~Site()
    {
        server.stop();
        QDir(tree.root()).removeRecursively();
        QDir(copies).removeRecursively();
    }
    bool start(int recorder)
    {
        RecordingTree::openUp(tree.root());
        if (made && server.start(tree.root(), VsftpdServer::recorderAddress(recorder)))
            return true;
        std::fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.errorString()));
        return false;
    }
    QStringList fetch(const QStringList& names, const QStringList& extra) const
    {
        return QStringList {"fetch", "--out", copies} + extra + QStringList {server.address()} + names;
    }

    QString copies;
    bool made;
    RecordingTree tree;
    VsftpdServer server;
};

// Hard links of one recording: every download reads the same cached bytes.
bool linkAll(const QString& dir, const QStringList& names)
{
    for (int k = 1; k < names.size(); ++k) {
        if (::link(qPrintable(dir + "/" + names[0]), qPrintable(dir + "/" + names[k])) != 0) {
            std::fprintf(stderr, "bench_ftp: cannot link the recording\n");
            return false;
        }
    }
    return true;
}

// Each client's best time over the rounds, the clients taking turns so
// that all see the same server, disk and page cache; empty when a run
// failed or its copies were not whole (whole() checks and removes them).
std::vector<double> bestOf(
    int rounds, const std::vector<std::function<double()>>& clients, const std::function<bool()>& whole)
{
    std::vector<double> best(clients.size(), 1e9);
    for (int i = 0; i < rounds; ++i) {
        for (size_t c = 0; c < clients.size(); ++c) {
            const double seconds = clients[c]();
            if (seconds <= 0 || !whole())
                return {};
            best[c] = std::min(best[c], seconds);
        }
    }
    return best;
}

QString mib(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

bool BulkFetchBench::oneHugeFile(qint64 bytes) const
{
    Site f(scratch, "huge");
    const QStringList name = namesOf("HYD5101", 1);
    if (!writeSparseRecording(f.tree.dataDir() + "/" + name[0], bytes))
        return false;
    const QByteArray hash = Bench::sha256Of(f.tree.dataDir() + "/" + name[0]);
    if (!f.start(5))
        return false;
    const std::vector<double> best = bestOf(rounds,
        {[&] { return curlLoop(f.server, name, f.copies); }, [&] { return timed(vantorctl, f.fetch(name, {})); }},
        [&] { return copiesHold(pathsIn(f.copies, name), hash); });
    if (best.empty())
        return false;
    const double curl = best[0], fetch = best[1];
    const double mb = double(bytes) / 1e6;
    Bench::figure("vantorctl fetch, one " + mib(bytes) + " MiB recording", mb / fetch, "MB/s",
        "curl, same file to the same disk", mb / curl, ">= 0.8", curl / fetch >= 0.8);
    return true;
}

bool BulkFetchBench::manyLargeFiles(int count, qint64 bytes) const
{
    Site f(scratch, "many");
    const QStringList names = namesOf("HYD5202", count);
    if (!writeRecording(f.tree.dataDir() + "/" + names[0], bytes) || !linkAll(f.tree.dataDir(), names))
        return false;
    const QByteArray hash = Bench::sha256Of(f.tree.dataDir() + "/" + names[0]);
    if (!f.start(6))
        return false;
    const std::vector<double> best = bestOf(rounds,
        {[&] { return curlLoop(f.server, names, f.copies); },
            [&] {
                return timed(vantorctl, f.fetch(names, {"--parallel", "1"}));
            },
            [&] { return timed(vantorctl, f.fetch(names, {})); }},
        [&] { return copiesHold(pathsIn(f.copies, names), hash); });
    if (best.empty())
        return false;
    const double loop = best[0], fetchOne = best[1], fetch = best[2];
    const double mb = double(bytes) * count / 1e6;
    const QString what = QStringLiteral("%1 x %2 MiB").arg(count).arg(mib(bytes));
    Bench::figure("vantorctl fetch --parallel 1, " + what, mb / fetchOne, "MB/s",
        "a loop of curl, the same files to the same disk", mb / loop, ">= 0.8", loop / fetchOne >= 0.8);
    // Three at once share one event loop: no faster than one, by much.
    Bench::figure("vantorctl fetch (3 in parallel), " + what, mb / fetch, "MB/s",
        "a loop of curl, the same files to the same disk", mb / loop, ">= 0.8", loop / fetch >= 0.8);
    return true;
}

// The memory a fetch needs must not grow with the files it fetches; a loop
// of curl holds one file's worth at a time.
bool BulkFetchBench::smallFilesMemory(int count, int fewer) const
{
    Site f(scratch, "memory");
    const QStringList names = namesOf("HYD5303", count);
    for (int k = 0; k < count; ++k) {
        QFile file(f.tree.dataDir() + "/" + names[k]);
        if (!file.open(QIODevice::WriteOnly) || file.write(RecordingTree::wavBytes(100, quint32(k))) != 100) {
            std::fprintf(stderr, "bench_ftp: cannot make the small files\n");
            return false;
        }
    }
    if (!f.start(7))
        return false;
    // The whole range of the folder, or of its first `fewer` files.
    auto range = [&](int files) {
        const QString to =
            QLocale::c().toString(kFirst.addSecs(qint64(files - 1) * 300), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        return QStringList {"fetch", "--out", f.copies, "--max-files", "0", "--from", "2021-06-01T00:00:00", "--to", to,
            f.server.address()};
    };
    const PeakRun few = withPeak(vantorctl, range(fewer));
    if (!few.ok || !sameFiles(f.tree.dataDir(), f.copies, names.mid(0, fewer)))
        return false;
    const PeakRun all = withPeak(vantorctl, range(count));
    if (!all.ok || !sameFiles(f.tree.dataDir(), f.copies, names))
        return false;
    // Every curl of a loop holds the same: a few of them tell its peak.
    double curlPeak = 0;
    for (const QString& n : names.mid(0, 20)) {
        const PeakRun c =
            withPeak("curl", {"-s", "-S", "--fail", "-o", f.copies + "/" + n, url(f.server, "Data/" + n)});
        if (!c.ok)
            return false;
        curlPeak = std::max(curlPeak, c.peakMiB);
    }
    if (!sameFiles(f.tree.dataDir(), f.copies, names.mid(0, 20)))
        return false;
    std::printf("vantorctl fetch of %d files of 100 B: %.1f s, peak %.1f MiB; of %d: %.1f s, peak %.1f MiB; "
                "curl peak %.1f MiB\n",
        count, all.seconds, all.peakMiB, fewer, few.seconds, few.peakMiB, curlPeak);
    Bench::figure(QStringLiteral("vantorctl fetch, %1 files of 100 B, peak memory").arg(count), all.peakMiB, "MiB",
        "curl of a loop, peak memory", curlPeak, "", QJsonValue());
    // Ten times the files: what grows is the list of their names and
    // sizes (some 300 B a file), not what a download holds.
    Bench::figure(QStringLiteral("vantorctl fetch, %1 files of 100 B, peak memory").arg(count), all.peakMiB, "MiB",
        QStringLiteral("vantorctl fetch, %1 of them, peak memory").arg(fewer), few.peakMiB, "<= 1.5",
        all.peakMiB <= 1.5 * few.peakMiB);
    return true;
}

// Each file of a loop of curl costs a session of its own: connect, log in
// and the rest, every step a round trip; one curl for all of them keeps
// its session.
bool BulkFetchBench::smallFilesOverSlowLink(int count, qint64 bytes, const QString& delayMs) const
{
    Site f(scratch, "slow");
    const QStringList names = namesOf("HYD5404", count);
    for (int k = 0; k < count; ++k)
        f.tree.addFile(names[k], RecordingTree::wavBytes(bytes, quint32(k)));
    if (!f.start(8))
        return false;
    const double rtt = pingRoundTripMs(f.server.address());
    if (rtt <= 0) {
        std::fprintf(stderr, "bench_ftp: no ping round trip to %s\n", qPrintable(f.server.address()));
        return false;
    }
    const std::vector<double> best = bestOf(rounds,
        {[&] { return curlLoop(f.server, names, f.copies); }, [&] { return curlAtOnce(f.server, names, f.copies); },
            [&] {
                return timed(vantorctl, f.fetch(names, {"--parallel", "1"}));
            },
            [&] { return timed(vantorctl, f.fetch(names, {})); }},
        [&] { return sameFiles(f.tree.dataDir(), f.copies, names); });
    if (best.empty())
        return false;
    const double loop = best[0], once = best[1], fetchOne = best[2], fetch = best[3];
    auto trips = [&](double seconds) { return seconds * 1000 / count / rtt; };
    std::printf("link: %s ms each way, ping round trip %.0f ms; round trips per file: curl loop %.1f, one curl %.1f, "
                "fetch --parallel 1 %.1f, fetch %.1f\n",
        qPrintable(delayMs), rtt, trips(loop), trips(once), trips(fetchOne), trips(fetch));
    const QString what =
        QStringLiteral("%1 files of %2 kB over a %3 ms round trip").arg(count).arg(bytes / 1000).arg(qRound(rtt));
    // Each file after the first goes on in the session of the one before.
    Bench::figure("vantorctl fetch --parallel 1, " + what, fetchOne, "s", "a loop of curl, the same files", loop,
        "<= 0.6", fetchOne <= 0.6 * loop);
    Bench::figure("vantorctl fetch --parallel 1, " + what, fetchOne, "s", "one curl for all the files (one session)",
        once, "", QJsonValue());
    Bench::figure("vantorctl fetch (3 in parallel), " + what, fetch, "s", "a loop of curl, the same files", loop,
        "<= 0.5", fetch <= 0.5 * loop);
    return true;
}
