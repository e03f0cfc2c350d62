// SPDX-License-Identifier: MIT
// Commands over a slow link, like for like in one run: vantorctl fetch of a
// large recording beside curl fetching it over the same link from the same
// vsftpd (every copy checked against the recording's hash); vantorctl info
// beside the link's own ping round trip; and the recorders Vantor --list
// finds when the link also loses 10% of the packets each way, beside the
// same listing without loss.
//
//   bench/links/run [--delay MS] [--megabytes N] [--fleet N] [--runs R]

#include "bench.h"
#include "pingtime.h"
#include "recordingtree.h"
#include "recsimrunner.h"
#include "timedrun.h"
#include "vsftpdserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Noise with a WAV header, written in pieces.
bool writeRecording(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The block is a complete WAV of 4 MiB, header included, and is repeated until the size is
    // reached. The default 50000000 bytes take eleven full blocks and one of 3862656 bytes.
    const QByteArray block = RecordingTree::wavBytes(4 * 1024 * 1024, 11);
    qint64 left = bytes;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    f.close();
    // Read permission for others lets a server running under another account open the file.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// A MAC address as hex digits only, whatever its separators and case.
QByteArray macKey(const QByteArray& text)
{
    // The simulator's list and Vantor's output both pass through here, so that their addresses can
    // be compared: AA-BB:0c and aabb0C both become aabb0c. Lowering the case first makes one range
    // of letters enough.
    QByteArray key;
    for (char c : text.toLower())
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            key += c;
    return key;
}

// Recorders of the fleet (by MAC) in one Vantor --list.
int listed(const QString& vantor, const QSet<QByteArray>& fleet)
{
    const TimedRun t = TimedRun::of(vantor, {"--list", "--wait", "2"}, 60000);
    // A set, so a recorder that appears on two lines counts once.
    QSet<QByteArray> seen;
    const QList<QByteArray> lines = t.out.split('\n');
    // Starts at 1 to pass over the first line. The MAC is the eighth field; value() gives an empty
    // one for a shorter line, such as the last after the final newline, instead of failing.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray mac = macKey(lines.at(i).split(',').value(7));
        if (fleet.contains(mac))
            seen.insert(mac);
    }
    return seen.size();
}

// The loss lives in an nftables table of its own, so deleting that one table takes both chains
// away and leaves other rules alone. Turning it off reports true whatever nft answers.
bool setLoss(int percent)
{
    QProcess nft;
    if (percent == 0) {
        nft.start(QStringLiteral("nft"), {"delete", "table", "inet", "bench_links_loss"});
        nft.waitForFinished();
        return true;
    }
    nft.start(QStringLiteral("nft"), {"-f", "-"});
    // numgen draws 0 to 99 for each packet, and a draw below the percentage drops it: at 10, the
    // draws 0 to 9. Incoming and outgoing packets are drawn separately, so a question and its
    // answer both get through about 81 times in 100. The one arg() call fills both places.
    nft.write(QStringLiteral("table inet bench_links_loss {\n"
                             " chain in { type filter hook input priority 0; iifname \"vlan0\" numgen random mod 100 "
                             "< %1 drop; }\n"
                             " chain out { type filter hook output priority 0; oifname \"vlan0\" numgen random mod "
                             "100 < %1 drop; }\n}\n")
                  .arg(percent)
                  .toUtf8());
    // nft reads its rules from standard input and needs the end of it before it can apply them.
    nft.closeWriteChannel();
    return nft.waitForFinished() && nft.exitCode() == 0;
}

} // namespace

// Returns 2 without the private LAN, 1 when a service or the loss cannot be set up or a measured
// command fails, and 0 otherwise. A figure that misses its target does not change the status. The
// three parts run one after the other, each in a block of its own, so the servers of one are
// destroyed before the next begins.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("vantorctl over a slow link beside curl and ping over the same link.");
    p.addHelpOption();
    QCommandLineOption mbOpt("megabytes", "size of the recording fetched", "N", "50");
    QCommandLineOption fleetOpt("fleet", "recorders for the discovery coverage", "N", "500");
    QCommandLineOption runsOpt("runs", "runs of Vantor --list at 10% loss", "N", "5");
    p.addOption(mbOpt);
    p.addOption(fleetOpt);
    p.addOption(runsOpt);
    p.process(app);
    // Megabytes here are decimal, as in the MB/s printed later: 50 means 50000000 bytes.
    const qint64 bytes = p.value(mbOpt).toLongLong() * 1000 * 1000;
    // Text that is not a number reads as 0 and becomes 1. For the runs this also guarantees a
    // value to take the minimum of.
    const int fleetSize = std::max(1, p.value(fleetOpt).toInt());
    const int runs = std::max(1, p.value(runsOpt).toInt());
    Bench::quietDebugMessages();
    if (!RecSimRunner::lanAvailable()) {
        fprintf(stderr, "bench_links: needs the private LAN (bench/links/run)\n");
        return 2;
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const QString vantorctl = bin + "/vantorctl";
    // The delay is taken from the environment and just printed; the link is judged by the measured
    // ping.
    const QString delay = qEnvironmentVariable("VANTOR_LINK_DELAY");
    int status = 0;

    // One recorder behind the link, and its file service.
    const QString address = RecSimRunner::fleetAddress(0).toString();
    {
        RecSimRunner sim;
        sim.addRecorder({{"serial", 4001}, {"type", 5}, {"ip", address}, {"mode", "static"}});
        if (!sim.start()) {
            fprintf(stderr, "bench_links: %s\n", qPrintable(sim.errorString()));
            return 1;
        }
        // Measured before the commands run, so their traffic does not lengthen the round trip they
        // are compared with.
        const double ping = pingRoundTripMs(address);
        std::vector<double> info;
        for (int i = 0; i < 5; ++i) {
            const TimedRun t = TimedRun::of(vantorctl, {"info", address}, 30000);
            // The serial is the one given to the simulator above, so success needs this recorder's
            // answer and not just a clean exit. A failure ends the loop, and the figures below use
            // the runs made so far.
            if (!t.ok || !t.out.contains("serial: 4001")) {
                status = 1;
                break;
            }
            info.push_back(t.seconds * 1000);
        }
        const double infoMs = Bench::median(info);
        std::printf("link: %s ms each way; ping round trip %.0f ms\n", qPrintable(delay), ping);
        std::printf("vantorctl info: median %.0f ms of %zu (%.2f ping round trips: connect, then the answer)\n", infoMs,
            info.size(), Bench::ratio(infoMs, ping));
        // With a round trip of 200 ms the median may be up to 500 ms. The check for an empty list
        // keeps a first run that failed from passing.
        Bench::figure(QStringLiteral("links: vantorctl info over the slow link"), infoMs, QStringLiteral("ms"),
            QStringLiteral("ping round trip (ms)"), ping, QStringLiteral("<= 2.5 round trips"),
            !info.empty() && infoMs <= 2.5 * ping);
    }

    {
        // Objects are destroyed in reverse order, so the server declared below goes before the
        // folder it serves.
        QTemporaryDir root;
        QTemporaryDir out;
        RecordingTree tree(root.path());
        const QString name =
            RecordingTree::recordingName(QStringLiteral("HYD4001"), QDateTime(QDate(2020, 1, 1), QTime(4, 0), Qt::UTC));
        VsftpdServer ftp;
        if (!writeRecording(tree.dataDir() + "/" + name, bytes) ||
            !ftp.start(tree.root(), VsftpdServer::recorderAddress(2))) {
            fprintf(stderr, "bench_links: no file service: %s\n", qPrintable(ftp.errorString()));
            return 1;
        }
        // The hash is of the served file itself, the reference for both copies.
        const QByteArray hash = Bench::sha256Of(tree.dataDir() + "/" + name);
        const QString curlCopy = out.path() + "/curl.wav";
        const TimedRun curl = TimedRun::of(QStringLiteral("curl"),
            {"-s", "-S", "--fail", "-o", curlCopy, QStringLiteral("ftp://%1/Data/%2").arg(ftp.address(), name)});
        // A transfer counts when the program succeeded and the copy has the right hash; a fast but
        // damaged one does not. The hash has to be taken before the copy is removed.
        const bool curlOk = curl.ok && Bench::sha256Of(curlCopy) == hash;
        QFile::remove(curlCopy);
        const TimedRun fetch = TimedRun::of(vantorctl, {"fetch", "--out", out.path(), ftp.address(), name});
        const bool fetchOk = fetch.ok && Bench::sha256Of(out.path() + "/" + name) == hash;
        if (!curlOk || !fetchOk)
            status = 1;
        const double mb = double(bytes) / 1e6;
        // A failed transfer gets a rate of 0 rather than one worked out from the time it took to
        // fail.
        const double curlRate = curlOk ? mb / curl.seconds : 0;
        const double fetchRate = fetchOk ? mb / fetch.seconds : 0;
        std::printf("fetch of %.0f MB: vantorctl %.1f s (%.2f MB/s), curl %.1f s (%.2f MB/s): %.2f of curl\n", mb,
            fetch.seconds, fetchRate, curl.seconds, curlRate, Bench::ratio(fetchRate, curlRate));
        // If curl reached 2.5 MB/s, fetch needs 2.25. Both success flags are part of the verdict
        // because a curl rate of 0 would let any fetch rate pass.
        Bench::figure(QStringLiteral("links: vantorctl fetch over the slow link"), fetchRate, QStringLiteral("MB/s"),
            QStringLiteral("curl, same file and link (MB/s)"), curlRate, QStringLiteral(">= 0.9 of curl"),
            curlOk && fetchOk && fetchRate >= 0.9 * curlRate);
    }

    {
        // A fleet of its own, from the next hundred addresses on.
        RecSimRunner sim;
        // Changes the ending .1.1 of the first fleet address to .2.1; an address with another
        // ending would stay as it is.
        const QString base = RecSimRunner::fleetAddress(0).toString().replace(QRegularExpression("\\.1\\.1$"), ".2.1");
        sim.setExtraArguments({"--generate", QString::number(fleetSize), "--base-ip", base});
        if (!sim.start()) {
            fprintf(stderr, "bench_links: %s\n", qPrintable(sim.errorString()));
            return 1;
        }
        QString list;
        // The simulator names its own recorders, so listed() can leave out whatever else answers
        // on the network.
        sim.command(QStringLiteral("list"), &list);
        QSet<QByteArray> fleet;
        const QRegularExpression macRe(QStringLiteral("\"mac\"\\s*:\\s*\"([^\"]+)\""));
        for (auto it = macRe.globalMatch(list); it.hasNext();)
            fleet.insert(macKey(it.next().captured(1).toUtf8()));
        const QString vantor = bin + "/Vantor";
        // The listing without loss comes first and is the yardstick for the lossy ones, instead of
        // the fleet size asked for.
        const int clean = listed(vantor, fleet);
        std::vector<double> lossy;
        if (!setLoss(10)) {
            fprintf(stderr, "bench_links: cannot set up the loss (nft)\n");
            return 1;
        }
        lossy.reserve(size_t(runs));
        for (int i = 0; i < runs; ++i)
            lossy.push_back(listed(vantor, fleet));
        // The rules belong to the kernel and not to this process, so they would stay in force
        // after it ends.
        setLoss(0);
        // The worst run is judged, since a good median could hide one that missed many recorders.
        const double fewest = *std::min_element(lossy.begin(), lossy.end());
        QStringList each;
        for (double n : lossy)
            each << QString::number(n);
        std::printf("discovery of %d (%d MACs known): %d listed without loss; at 10%% loss each way: %s "
                    "(fewest %.0f, median %.0f)\n",
            fleetSize, int(fleet.size()), clean, qPrintable(each.join(", ")), fewest, Bench::median(lossy));
        // The verdict allows one recorder fewer than the listing without loss: 499 passes if that
        // found 500, and 39 if it found 40.
        Bench::figure(QStringLiteral("links: Vantor --list at 10% loss, fewest of %1 runs").arg(runs), fewest,
            QStringLiteral("recorders"), QStringLiteral("the same listing without loss"), clean,
            QStringLiteral(">= 499 of 500 in every run"), fewest >= clean - 1);
        // Given with no target and a null verdict, for information beside the judged figure above.
        Bench::figure(QStringLiteral("links: Vantor --list at 10% loss, median of %1 runs").arg(runs),
            Bench::median(lossy), QStringLiteral("recorders"), QStringLiteral("the same listing without loss"), clean,
            QString(), QJsonValue());
    }
    return status;
}
