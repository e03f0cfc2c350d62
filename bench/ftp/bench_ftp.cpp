// SPDX-License-Identifier: MIT
// Download speed against a real vsftpd of the private LAN, like for like in
// one run: vantorctl fetch beside curl writing the same file to the same
// disk and curl writing it to /dev/null (what the link and server give);
// three downloads in parallel beside one; the download queue of the library
// on its own, and how much its memory grows over a download (the client
// must not hold the file); and vantorctl files on a folder of a hundred
// thousand recordings beside curl fetching the same listing; a folder of
// small files (2,000 x 100 B) by vantorctl fetch beside a loop of curl
// writing the same files; and the bytes a resumed download receives on the
// wire beside a whole one. Then the loads of bulkfetchbench.h: one 1 GiB
// recording, 50 of 20 MiB, the peak memory of a fetch of 20,000 small
// files, and 30 small files over a 100 ms round trip. Every copy written
// is checked against the recording's hash or bytes.

#include "bench.h"
#include "bulkfetchbench.h"
#include "ftpbenchtools.h"
#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "recordingtree.h"
#include "rsssampler.h"
#include "timedrun.h"
#include "vsftpdserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace FtpBench;

namespace {

QString recordingName(int k)
{
    return RecordingTree::recordingName(QStringLiteral("HYD4242"), QDateTime(QDate(2020, 1, 1), QTime(k, 0), Qt::UTC));
}

// Bytes received on every interface of this namespace so far.
qint64 bytesReceived()
{
    QFile f(QStringLiteral("/proc/net/dev"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 sum = 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (!fields.isEmpty())
            sum += fields.first().toLongLong();
    }
    return sum;
}

// Seconds three curls took to write three recordings to the same disk at
// once; 0 when one failed.
double curlThree(const VsftpdServer& server, const QStringList& names, const QStringList& paths)
{
    std::vector<std::unique_ptr<QProcess>> curls;
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < names.size(); ++k) {
        curls.emplace_back(new QProcess);
        curls.back()->start("curl", {"-s", "-S", "--fail", "-o", paths[k], url(server, "Data/" + names[k])});
    }
    for (auto& c : curls) {
        if (!c->waitForFinished(600000) || c->exitStatus() != QProcess::NormalExit || c->exitCode() != 0) {
            fprintf(stderr, "bench_ftp: curl failed: %s\n", c->readAllStandardError().constData());
            return 0;
        }
    }
    return Bench::seconds(t);
}

struct QueueRun
{
    double seconds = 0;
    double rssGrowthMiB = 0;
    bool ok = false;
};

// Downloads `count` of the recordings through one queue, all at once.
QueueRun runQueue(const VsftpdServer& server, const QString& outDir, int count, const QByteArray& hash)
{
    QueueRun r;
    const PelNetHostInfo host(QHostAddress(server.address()).toIPv4Address());
    std::vector<std::unique_ptr<PelFtpDownloadRequest>> requests;
    PelFtpDownloadQueue queue;
    queue.setMaxDownloads(count);
    QEventLoop loop;
    int open = count;
    bool failed = false;
    QStringList copies;
    for (int i = 0; i < count; ++i) {
        requests.emplace_back(
            new PelFtpDownloadRequest(host, recordingName(i + 1), "Data", outDir, QStringLiteral("copy%1.wav").arg(i)));
        copies << outDir + QStringLiteral("/copy%1.wav").arg(i);
        QObject::connect(requests.back().get(), &PelFtpDownloadRequest::complete, [&](int32_t, bool error) {
            failed = failed || error;
            if (--open == 0)
                loop.quit();
        });
        queue.enqueue(requests.back().get());
    }
    RssSampler rss(20);
    QElapsedTimer t;
    t.start();
    queue.startQueuedRequests();
    loop.exec();
    r.seconds = Bench::seconds(t);
    rss.sample();
    r.rssGrowthMiB = rss.max() - rss.start();
    r.ok = !failed && copiesHold(copies, hash);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("vantorctl and the download queue against curl on a real vsftpd of the private LAN.");
    p.addHelpOption();
    QCommandLineOption mbOpt("megabytes", "size of the recording", "N", "300");
    QCommandLineOption roundsOpt("rounds", "measurements of each kind; the best counts", "N", "3");
    QCommandLineOption namesOpt("names", "recordings in the folder that files lists", "N", "100000");
    QCommandLineOption smallOpt("small", "100-byte files fetched beside a curl loop", "N", "2000");
    QCommandLineOption hugeOpt("huge-mib", "size of the one very large recording", "N", "1024");
    QCommandLineOption manyOpt("many", "recordings of --many-mib fetched beside curl", "N", "50");
    QCommandLineOption manyMibOpt("many-mib", "size of each of --many", "N", "20");
    QCommandLineOption memoryOpt("memory-files", "100-byte files whose fetch's peak memory counts", "N", "20000");
    QCommandLineOption slowOpt("slow-files", "10 kB files fetched over the slow link", "N", "30");
    QCommandLineOption onlyOpt("only",
        "measurements to make, of base (the recording, listing, small files and resume), huge, many, memory "
        "and slow (only on a delayed link, bench/ftp/run's second pass); all that fit the link by default",
        "LIST");
    p.addOptions({smallOpt, mbOpt, roundsOpt, namesOpt, hugeOpt, manyOpt, manyMibOpt, memoryOpt, slowOpt, onlyOpt});
    p.process(app);
    const qint64 bytes = p.value(mbOpt).toLongLong() * 1000 * 1000;
    const int rounds = std::max(1, p.value(roundsOpt).toInt());
    const int names = std::max(1, p.value(namesOpt).toInt());
    const int small = std::max(1, p.value(smallOpt).toInt());
    Bench::quietDebugMessages();
    if (!VsftpdServer::onLan())
        fprintf(stderr, "bench_ftp: not on the private LAN; the server listens on loopback\n");
    const QString vantorctl = QCoreApplication::applicationDirPath() + "/vantorctl";

    // Every copy is written to the same disk, next to the served files.
    QTemporaryDir dir;

    // The slow link's figures need a delayed link, every other one a fast
    // one: each pass makes those that fit the link it runs on.
    const QString delay = qEnvironmentVariable("VANTOR_LINK_DELAY").section(QLatin1Char('+'), 0, 0);
    const bool slowLink = delay.toInt() > 0;
    const QStringList only = p.value(onlyOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    auto want = [&](const QString& what) {
        return (only.isEmpty() || only.contains(what)) && (what == QLatin1String("slow")) == slowLink;
    };
    const BulkFetchBench bulk {vantorctl, dir.path(), rounds};
    if (want("slow") && !bulk.smallFilesOverSlowLink(std::max(1, p.value(slowOpt).toInt()), 10000, delay))
        return 1;
    if (want("huge") && !bulk.oneHugeFile(std::max<qint64>(1, p.value(hugeOpt).toLongLong()) * 1024 * 1024))
        return 1;
    if (want("many") &&
        !bulk.manyLargeFiles(
            std::max(1, p.value(manyOpt).toInt()), std::max<qint64>(1, p.value(manyMibOpt).toLongLong()) * 1024 * 1024))
        return 1;
    const int memoryFiles = std::max(10, p.value(memoryOpt).toInt());
    if (want("memory") && !bulk.smallFilesMemory(memoryFiles, memoryFiles / 10))
        return 1;
    if (!want("base"))
        return 0;

    QDir(dir.path()).mkdir("served");
    QDir(dir.path()).mkdir("big");
    RecordingTree tree(dir.path() + "/served");
    // The same bytes under four names (hard links), so that every download
    // reads the same cached file.
    const QString first = tree.dataDir() + "/" + recordingName(0);
    if (!writeRecording(first, bytes)) {
        fprintf(stderr, "bench_ftp: cannot write the recording\n");
        return 1;
    }
    for (int k = 1; k <= 3; ++k) {
        if (::link(qPrintable(first), qPrintable(tree.dataDir() + "/" + recordingName(k))) != 0) {
            fprintf(stderr, "bench_ftp: cannot link the recording\n");
            return 1;
        }
    }
    const QByteArray hash = Bench::sha256Of(first);
    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
    RecordingTree::openUp(dir.path());
    VsftpdServer server;
    if (!server.start(tree.root(), VsftpdServer::recorderAddress(1))) {
        fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    // Alternate the clients, best of each: all see the same server, link,
    // disk and page cache.
    const QString one = out + "/" + recordingName(0);
    double curlDisk = 1e9, curlNull = 1e9, curlDiskThree = 1e9, fetchOne = 1e9, fetchThree = 1e9;
    double queueOne = 1e9, queueThree = 1e9, growthMax = 0;
    for (int i = 0; i < rounds; ++i) {
        const double cd = timed("curl", {"-s", "-S", "--fail", "-o", one, url(server, "Data/" + recordingName(0))});
        if (cd <= 0 || !copiesHold({one}, hash))
            return 1;
        curlDisk = std::min(curlDisk, cd);

        QByteArray got;
        const double cn = timed("curl",
            {"-s", "-S", "--fail", "-o", "/dev/null", "-w", "%{size_download}",
                url(server, "Data/" + recordingName(0))},
            &got);
        // Nothing to hash: the count of bytes is what there is to check.
        if (cn <= 0 || got.toLongLong() != bytes) {
            fprintf(stderr, "bench_ftp: curl to /dev/null received %s bytes\n", got.constData());
            return 1;
        }
        curlNull = std::min(curlNull, cn);

        const double f1 = timed(vantorctl, {"fetch", "--out", out, server.address(), recordingName(0)});
        if (f1 <= 0 || !copiesHold({one}, hash))
            return 1;
        fetchOne = std::min(fetchOne, f1);

        QStringList three, threeNames;
        for (int k = 1; k <= 3; ++k) {
            three << out + "/" + recordingName(k);
            threeNames << recordingName(k);
        }
        const double c3 = curlThree(server, threeNames, three);
        if (c3 <= 0 || !copiesHold(three, hash))
            return 1;
        curlDiskThree = std::min(curlDiskThree, c3);

        const double f3 = timed(vantorctl,
            {"fetch", "--out", out, "--parallel", "3", server.address(), recordingName(1), recordingName(2),
                recordingName(3)});
        if (f3 <= 0 || !copiesHold(three, hash))
            return 1;
        fetchThree = std::min(fetchThree, f3);

        const QueueRun q1 = runQueue(server, out, 1, hash);
        const QueueRun q3 = runQueue(server, out, 3, hash);
        if (!q1.ok || !q3.ok) {
            fprintf(stderr, "bench_ftp: queue downloads failed\n");
            return 1;
        }
        queueOne = std::min(queueOne, q1.seconds);
        queueThree = std::min(queueThree, q3.seconds);
        growthMax = std::max({growthMax, q1.rssGrowthMiB, q3.rssGrowthMiB});
    }

    const double mb = double(bytes) / 1e6;
    const QString size = QStringLiteral("%1 MB").arg(qint64(mb));
    Bench::figure("vantorctl fetch, one " + size + " recording", mb / fetchOne, "MB/s",
        "curl, same file to the same disk", mb / curlDisk, ">= 0.8", curlDisk / fetchOne >= 0.8);
    Bench::figure("vantorctl fetch, one " + size + " recording", mb / fetchOne, "MB/s",
        "curl to /dev/null (the link and server)", mb / curlNull, "", QJsonValue());
    Bench::figure("curl, same file to the same disk", mb / curlDisk, "MB/s", "curl to /dev/null (the link and server)",
        mb / curlNull, "", QJsonValue());
    // Every transfer is served by the one event loop, so three together
    // cannot go much faster than one; they must not slow each other down
    // much either.
    Bench::figure("vantorctl fetch --parallel 3, three recordings (sum)", 3 * mb / fetchThree, "MB/s",
        "vantorctl fetch, one recording", mb / fetchOne, ">= 0.75", fetchOne * 3 / fetchThree >= 0.75);
    // What the disk and the page cache allow three writers at once, for
    // comparison with the ratio above.
    Bench::figure("curl, three downloads in parallel to the same disk (sum)", 3 * mb / curlDiskThree, "MB/s",
        "curl, one download to the same disk", mb / curlDisk, "", QJsonValue());
    Bench::figure("download queue, one " + size + " recording", mb / queueOne, "MB/s",
        "curl, same file to the same disk", mb / curlDisk, ">= 0.8", curlDisk / queueOne >= 0.8);
    Bench::figure("download queue, three downloads in parallel (sum)", 3 * mb / queueThree, "MB/s",
        "download queue, one download", mb / queueOne, ">= 0.75", queueOne * 3 / queueThree >= 0.75);
    const double fileMiB = mb * 1e6 / (1024.0 * 1024.0);
    Bench::figure("client memory growth during the downloads", growthMax, "MiB", "size of the recording", fileMiB,
        "<= 0.1", growthMax <= 0.1 * fileMiB);

    // A folder of a recorder that wrote 5-minute files for most of a year.
    server.stop();
    RecordingTree big(dir.path() + "/big");
    const QDateTime t0(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int k = 0; k < names; ++k) {
        QFile f(big.dataDir() + "/" + RecordingTree::recordingName("HYD4242", t0.addSecs(qint64(k) * 300)));
        if (!f.open(QIODevice::WriteOnly)) {
            fprintf(stderr, "bench_ftp: cannot make the folder of %d recordings\n", names);
            return 1;
        }
    }
    RecordingTree::openUp(big.root());
    if (!server.start(big.root(), VsftpdServer::recorderAddress(2))) {
        fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    double curlList = 1e9, filesList = 1e9;
    const QByteArray expected = QByteArray::number(names) + " recordings, 0 B, on 1 of 1 recorder\n";
    for (int i = 0; i < rounds; ++i) {
        QByteArray listing;
        const double cl = timed("curl", {"-s", "-S", "--fail", url(server, "Data/")}, &listing);
        if (cl <= 0 || listing.count('\n') != names) {
            fprintf(stderr, "bench_ftp: curl listed %d names\n", int(listing.count('\n')));
            return 1;
        }
        curlList = std::min(curlList, cl);
        QByteArray printed;
        const double fl = timed(vantorctl,
            {"files", "--from", "2020-01-01T00:00:00", "--to", "2099-12-31T23:59:59", server.address()}, &printed);
        if (fl <= 0 || !printed.endsWith(expected) || printed.count('\n') != names + 1) {
            fprintf(stderr, "bench_ftp: files printed %s\n", printed.right(200).constData());
            return 1;
        }
        filesList = std::min(filesList, fl);
    }
    Bench::figure(QStringLiteral("vantorctl files, %1 recordings").arg(names), filesList, "s", "curl, the same listing",
        curlList, "<= 10", filesList <= 10 * curlList);

    // Many small files: each costs a session of its own for both clients.
    server.stop();
    QDir(dir.path()).mkdir("small");
    RecordingTree smallTree(dir.path() + "/small");
    QStringList smallNames;
    for (int k = 0; k < small; ++k) {
        const QString n = RecordingTree::recordingName("HYD4343", t0.addSecs(k));
        QFile f(smallTree.dataDir() + "/" + n);
        if (!f.open(QIODevice::WriteOnly) || f.write(RecordingTree::wavBytes(100, quint32(k))) != 100) {
            fprintf(stderr, "bench_ftp: cannot make the small files\n");
            return 1;
        }
        smallNames << n;
    }
    RecordingTree::openUp(smallTree.root());
    if (!server.start(smallTree.root(), VsftpdServer::recorderAddress(3))) {
        fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QString smallOut = dir.path() + "/smallout";
    QDir().mkpath(smallOut);
    double curlLoop = 1e9, fetchSmall = 1e9;
    const QString to = QLocale::c().toString(t0.addSecs(small), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    for (int i = 0; i < rounds; ++i) {
        const double cl = FtpBench::curlLoop(server, smallNames, smallOut);
        if (cl <= 0)
            return 1;
        curlLoop = std::min(curlLoop, cl);
        if (!sameFiles(smallTree.dataDir(), smallOut, smallNames))
            return 1;
        const double fs = timed(
            vantorctl, {"fetch", "--out", smallOut, "--from", "2020-01-01T00:00:00", "--to", to, server.address()});
        if (fs <= 0 || !sameFiles(smallTree.dataDir(), smallOut, smallNames))
            return 1;
        fetchSmall = std::min(fetchSmall, fs);
    }
    Bench::figure(QStringLiteral("vantorctl fetch, %1 files of 100 B").arg(small), fetchSmall, "s",
        "a loop of curl, the same files to the same disk", curlLoop, "<= 1.5", fetchSmall <= 1.5 * curlLoop);

    // A download cut halfway and fetched again receives the missing half.
    server.stop();
    if (!server.start(tree.root(), VsftpdServer::recorderAddress(4))) {
        fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    double wholeWire = 1e18, resumedWire = 1e18;
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = bytesReceived();
        if (timed(vantorctl, {"fetch", "--out", out, server.address(), recordingName(0)}) <= 0 ||
            !copiesHold({one}, hash))
            return 1;
        const qint64 between = bytesReceived();
        {
            // The first half, as a cut transfer leaves it.
            QFile whole(first), half(one + ".partial");
            if (!whole.open(QIODevice::ReadOnly) || !half.open(QIODevice::WriteOnly))
                return 1;
            qint64 left = bytes / 2;
            while (left > 0) {
                const QByteArray block = whole.read(std::min<qint64>(left, 4 * 1024 * 1024));
                if (block.isEmpty() || half.write(block) != block.size())
                    return 1;
                left -= block.size();
            }
        }
        const qint64 resumeStart = bytesReceived();
        QByteArray said;
        if (timed(vantorctl, {"fetch", "--out", out, server.address(), recordingName(0)}, &said) <= 0 ||
            !said.contains("continued from") || QFileInfo::exists(one + ".partial") || !copiesHold({one}, hash)) {
            fprintf(stderr, "bench_ftp: the resumed fetch said %s\n", said.constData());
            return 1;
        }
        const qint64 after = bytesReceived();
        wholeWire = std::min<double>(wholeWire, double(between - before));
        resumedWire = std::min<double>(resumedWire, double(after - resumeStart));
    }
    Bench::figure("vantorctl fetch continuing a half-fetched " + size + " recording, bytes received", resumedWire / 1e6,
        "MB", "the whole download, bytes received", wholeWire / 1e6, "<= 0.55", resumedWire <= 0.55 * wholeWire);
    return 0;
}
