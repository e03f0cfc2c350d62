// Download speed of the FTP classes: one large recording through the
// download queue against curl fetching the same file from the same server
// in the same run, three downloads in parallel beside one, and how much the
// client's memory grows over a download (the client must not hold the file).

#include "bench.h"
#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "recordingtree.h"
#include "rsssampler.h"
#include "vsftpdserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A WAV header and noise, written in pieces so that the benchmark does not
// hold the file either.
bool writeRecording(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The header of a file of this size, without making the whole file.
    const QByteArray small = RecordingTree::wavBytes(44, 7);
    const quint32 dataBytes = quint32(bytes - 44);
    auto le32 = [](quint32 v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        return QByteArray(b, 4);
    };
    f.write(small.left(4) + le32(dataBytes + 36) + small.mid(8, 32) + le32(dataBytes));
    const QByteArray block = RecordingTree::wavBytes(4 * 1024 * 1024 + 44, 9).mid(44);
    qint64 left = bytes - 44;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

struct QueueRun
{
    double seconds = 0;
    qint64 bytes = 0;
    double rssGrowthMiB = 0;
    bool ok = false;
};

// Downloads `count` copies of the file through one queue, all at once.
QueueRun runQueue(const VsftpdServer& server, const QString& name, const QString& outDir, int count)
{
    QueueRun r;
    const PelNetHostInfo host(QHostAddress(server.address()).toIPv4Address());
    std::vector<std::unique_ptr<PelFtpDownloadRequest>> requests;
    PelFtpDownloadQueue queue;
    queue.setMaxDownloads(count);
    QEventLoop loop;
    int open = count;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        requests.emplace_back(new PelFtpDownloadRequest(host, name, "Data", outDir,
                                                        QStringLiteral("copy%1.wav").arg(i)));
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
    for (int i = 0; i < count; ++i)
        r.bytes += QFileInfo(outDir + QStringLiteral("/copy%1.wav").arg(i)).size();
    r.ok = !failed;
    return r;
}

double runCurl(const VsftpdServer& server, const QString& name, const QString& outFile)
{
    QProcess curl;
    QElapsedTimer t;
    t.start();
    curl.start(QStringLiteral("curl"), {"-s", "-S", "--fail", "-o", outFile,
                                        QStringLiteral("ftp://%1/Data/%2").arg(server.address(), name)});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return 0;
    }
    return Bench::seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("FTP download queue against curl on a real vsftpd of the private LAN.");
    p.addHelpOption();
    QCommandLineOption mbOpt("megabytes", "size of the recording", "N", "200");
    QCommandLineOption roundsOpt("rounds", "measurements of each kind; the best counts", "N", "3");
    p.addOption(mbOpt);
    p.addOption(roundsOpt);
    p.process(app);
    const qint64 bytes = p.value(mbOpt).toLongLong() * 1000 * 1000;
    const int rounds = std::max(1, p.value(roundsOpt).toInt());
    Bench::quietDebugMessages();
    if (!VsftpdServer::onLan())
        fprintf(stderr, "bench_ftp: not on the private LAN; the server listens on loopback\n");

    QTemporaryDir dir;
    RecordingTree tree(dir.path());
    const QString name = RecordingTree::recordingName(QStringLiteral("HYD4242"),
                                                      QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    if (!writeRecording(tree.dataDir() + "/" + name, bytes)) {
        fprintf(stderr, "bench_ftp: cannot write the recording\n");
        return 1;
    }
    QDir(dir.path()).mkdir("out");
    const QString out = dir.path() + "/out";
    VsftpdServer server;
    if (!server.start(tree.root(), VsftpdServer::recorderAddress(1))) {
        fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    // Alternate the two clients, best of each: both see the same server,
    // link and page cache.
    double curlBest = 1e9, oneBest = 1e9, threeBest = 1e9, growthMax = 0;
    for (int i = 0; i < rounds; ++i) {
        const double c = runCurl(server, name, out + "/curl.wav");
        if (c <= 0 || QFileInfo(out + "/curl.wav").size() != bytes)
            return 1;
        curlBest = std::min(curlBest, c);
        QFile::remove(out + "/curl.wav");

        const QueueRun one = runQueue(server, name, out, 1);
        if (!one.ok || one.bytes != bytes) {
            fprintf(stderr, "bench_ftp: queue download failed\n");
            return 1;
        }
        oneBest = std::min(oneBest, one.seconds);
        growthMax = std::max(growthMax, one.rssGrowthMiB);

        const QueueRun three = runQueue(server, name, out, 3);
        if (!three.ok || three.bytes != 3 * bytes) {
            fprintf(stderr, "bench_ftp: parallel downloads failed\n");
            return 1;
        }
        threeBest = std::min(threeBest, three.seconds);
        growthMax = std::max(growthMax, three.rssGrowthMiB);
        for (int k = 0; k < 3; ++k)
            QFile::remove(out + QStringLiteral("/copy%1.wav").arg(k));
    }

    const double mb = double(bytes) / 1e6;
    const double curlRate = mb / curlBest;
    const double oneRate = mb / oneBest;
    const double threeRate = 3 * mb / threeBest;
    Bench::figure(QStringLiteral("download queue, one %1 MB recording").arg(qint64(mb)), oneRate, "MB/s",
                  "curl, same file and server", curlRate, oneRate / curlRate, ">= 0.8", oneRate / curlRate >= 0.8);
    // Every transfer is served by the one event loop, so three together
    // cannot go much faster than one; they must not slow each other down
    // much either.
    Bench::figure("download queue, three downloads in parallel (sum)", threeRate, "MB/s",
                  "download queue, one download", oneRate, threeRate / oneRate, ">= 0.75",
                  threeRate / oneRate >= 0.75);
    Bench::figure("client memory growth during the downloads", growthMax, "MiB", "size of the recording",
                  mb * 1e6 / (1024.0 * 1024.0), growthMax / (mb * 1e6 / (1024.0 * 1024.0)), "<= 0.1",
                  growthMax <= 0.1 * mb * 1e6 / (1024.0 * 1024.0));
    return 0;
}
