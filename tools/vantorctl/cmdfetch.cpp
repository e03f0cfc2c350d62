// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlftp.h"
#include "ctljson.h"
#include "ctlsession.h"
#include "pelqtpeertext.h"
#include "ctlwavrun.h"

#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "pelftpname.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUsage = "--out DIR [--from TIME --to TIME] [--parallel N] [--overwrite] "
                           "[--deadline SECONDS] [--port N] [--max-files N] [--max-entries N] [--max-listing-mb N] "
                           "[--json] ADDRESS [NAME...]";

// Files one run fetches at most, unless --max-files says otherwise: a
// listing gone wrong must not fill the folder with a file per entry.
constexpr qint64 kDefaultMaxFiles = 10000;

// Unless told otherwise, a file gets this long to connect and start, and
// then as long as the file takes at the floor rate; a file of unknown size
// must keep arriving at that rate.
constexpr int kDeadlineBaseSecs = 30;
constexpr qint64 kFloorBytesPerSec = 50 * 1000;
// Kept apart from 0, which means no deadline at all; deadlineMs works out a limit per file when it
// sees this value.
constexpr int kAutoDeadline = -1;

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: fetch: " << why << "\n"
             << "vantorctl: usage: vantorctl fetch " << kUsage << "\n"
             << "           TIME is UTC, YYYY-MM-DDTHH:MM:SS; NAMEs are files in the recorder's Data;\n"
             << "           SECONDS per file, 0 for none (default 30 s and 1 s per 50 kB)" << Qt::endl;
    return CTL_USAGE;
}

struct Item
{
    enum State
    {
        Waiting,
        Running,
        Done,
        AlreadyHere,
        Failed,
        Cancelled
    };
    std::unique_ptr<PelFtpDownloadRequest> request;
    QString name;
    qint64 listedSize = -1;
    qint64 done = 0;
    qint64 total = 0;
    qint64 resumedAt = 0; // bytes an earlier run left, continued from
    State state = Waiting;
    QString error;
    int status = 0; // exit status the failure calls for; 0 = as its text says
    bool existed = false; // a file of this name was in the folder before
    QElapsedTimer clock; // since the download started

    // Milliseconds the download may take from its start; 0 = no limit.
    qint64 deadlineMs(int deadlineSecs) const
    {
        if (deadlineSecs != kAutoDeadline)
            return qint64(deadlineSecs) * 1000;
        // A file of 100,000,000 bytes gets 30,000 + 2,000,000 ms, or 2030 s. With no known size
        // the limit grows with what has arrived: after 5,000,000 bytes it is 130 s, so a slow but
        // steady download is cut off only when it falls behind the floor rate. Taking the larger
        // of the two also covers a file that outgrows its listed size.
        return kDeadlineBaseSecs * 1000 + qMax(expected(), done) * 1000 / kFloorBytesPerSec;
    }

    // The size reported with the download wins over the listing's; 0 means that neither is known.
    qint64 expected() const { return total > 0 ? total : qMax<qint64>(listedSize, 0); }
};

QString bar(qint64 done, qint64 total, int width)
{
    const int filled = total > 0 ? int(qBound(qint64(0), done * width / total, qint64(width))) : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.')) +
        QLatin1Char(']');
}

QString percent(qint64 done, qint64 total)
{
    return total > 0 ? QStringLiteral("%1%").arg(int(double(done) / double(total) * 100.0), 3) : QStringLiteral("  ?%");
}

// Progress on a terminal: one bar per download in progress and a total,
// redrawn in place; elsewhere one line per finished file.
class Progress
{
public:
    Progress(QTextStream& out, std::vector<Item>& items, bool json)
        : m_out(out)
        , m_items(items)
        , m_tty(!json && ::isatty(STDOUT_FILENO) == 1)
    {
        m_clock.start();
    }

    void event(const QString& line)
    {
        // The bars have to go first, so that the line lands where they stood and stays above the
        // redrawn block.
        erase();
        m_out << line << "\n";
        draw();
    }

    void draw()
    {
        if (!m_tty)
            return;
        erase();
        int width = 0;
        for (const Item& i : m_items)
            width = qMax(width, int(PelQtPeerText::shown(i.name).size()));
        qint64 done = 0, total = 0;
        int finished = 0;
        for (const Item& i : m_items) {
            const qint64 expected = i.expected();
            total += expected;
            done += i.state == Item::Done || i.state == Item::AlreadyHere ? qMax(expected, i.done) : i.done;
            if (i.state == Item::Done || i.state == Item::AlreadyHere || i.state == Item::Failed)
                ++finished;
            if (i.state != Item::Running)
                continue;
            m_out << "  " << PelQtPeerText::shown(i.name).leftJustified(width) << "  " << bar(i.done, expected, 24)
                  << " " << percent(i.done, expected) << "  " << CtlFtp::bytesText(i.done) << " of "
                  << (expected > 0 ? CtlFtp::bytesText(expected) : QStringLiteral("?")) << "\033[K\n";
            ++m_lines;
        }
        const double secs = qMax<qint64>(1, m_clock.elapsed()) / 1000.0;
        m_out << "  " << QStringLiteral("Total").leftJustified(width) << "  " << bar(done, total, 24) << " "
              << percent(done, total) << "  " << finished << " of " << m_items.size() << " files, "
              << CtlFtp::bytesText(qint64(done / secs)) << "/s\033[K\n";
        ++m_lines;
        m_out.flush();
    }

    void erase()
    {
        if (!m_tty || !m_lines)
            return;
        // Moves up over the drawn lines and clears from there to the end of the screen. Resetting
        // the count makes a second call harmless.
        m_out << "\033[" << m_lines << "A\033[J";
        m_lines = 0;
    }

    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QTextStream& m_out;
    std::vector<Item>& m_items;
    bool m_tty;
    int m_lines = 0;
    QElapsedTimer m_clock;
};

// A file's outcome as --json names it.
QString outcome(const Item& i, bool overwrite)
{
    switch (i.state) {
    case Item::Done:
        return QStringLiteral("fetched");
    case Item::AlreadyHere:
        return QStringLiteral("already_here");
    case Item::Failed:
        // Only the check before any transfer fails a file that existed
        // without --overwrite: the one there was kept.
        return i.existed && !overwrite ? QStringLiteral("kept") : QStringLiteral("failed");
    default:
        return QStringLiteral("not_fetched");
    }
}

int failureStatus(const Item& i)
{
    return i.status ? i.status : CtlFtp::exitCodeFor(i.error);
}

// The bytes left in NAME.partial for the next run to continue; 0 for none.
qint64 partialBytes(const Item& i, const QString& absDir)
{
    struct stat st;
    const QByteArray path = PelFtpName::localPath(absDir + QLatin1Char('/') + i.name + QStringLiteral(".partial"));
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return 0;
    return qMax<qint64>(i.done, st.st_size);
}

QJsonObject fileObject(const Item& i, const QString& address, bool overwrite, const QString& absDir)
{
    const QString word = outcome(i, overwrite);
    QJsonObject o {{QStringLiteral("kind"), QStringLiteral("file")}, {QStringLiteral("recorder"), address},
        {QStringLiteral("outcome"), word}, {QStringLiteral("resumed_from"), i.resumedAt},
        {QStringLiteral("received"),
            i.state == Item::AlreadyHere || word == QLatin1String("kept") ? 0 : qMax<qint64>(0, i.done - i.resumedAt)}};
    CtlJson::insertName(&o, i.name);
    const qint64 size = i.state == Item::Done ? i.done : i.total > 0 ? i.total : i.listedSize;
    if (size >= 0)
        o.insert(QStringLiteral("size"), size);
    if (i.state == Item::Failed) {
        o.insert(QStringLiteral("reason"), CtlFtp::oneLine(i.error));
        o.insert(QStringLiteral("exit_status"), failureStatus(i));
    }
    if (i.state != Item::Done && i.state != Item::AlreadyHere && !(i.existed && !overwrite))
        o.insert(QStringLiteral("partial"), partialBytes(i, absDir));
    return o;
}

// The last object of a run with --json: a count for every outcome, so
// that each file is counted once.
void writeSummary(QTextStream& out, const QString& address, const std::vector<Item>& items, bool overwrite,
    qint64 bytes, double secs, bool stopped, const QString& reason, int status)
{
    QJsonObject o {{QStringLiteral("kind"), QStringLiteral("summary")}, {QStringLiteral("recorder"), address},
        {QStringLiteral("files"), int(items.size())}, {QStringLiteral("bytes"), bytes},
        {QStringLiteral("seconds"), std::round(secs * 1000) / 1000}, {QStringLiteral("stopped"), stopped},
        {QStringLiteral("exit_status"), status}};
    for (const char* word : {"fetched", "already_here", "kept", "failed", "not_fetched"})
        o.insert(QLatin1String(word), 0);
    for (const Item& i : items) {
        const QString word = outcome(i, overwrite);
        o.insert(word, o.value(word).toInt() + 1);
    }
    if (!reason.isEmpty())
        o.insert(QStringLiteral("reason"), reason);
    CtlJson::writeLine(out, o);
    out.flush();
}

int runFetch(CtlContext& ctx)
{
    QString outDir, from, to, parallelText, portText, deadlineText, maxFilesText, entriesText, megabytesText, why;
    QStringList positional;
    bool overwrite = false;
    bool json = false;
    QStringList args;
    for (int k = 0; k < ctx.args.size(); ++k) {
        const QString& a = ctx.args[k];
        if (a == QLatin1String("--overwrite") || a == QLatin1String("--json")) {
            (a == QLatin1String("--json") ? json : overwrite) = true;
            continue;
        }
        args << a;
        // The value of an option is never taken for the flag.
        if (a.startsWith(QLatin1String("--")) && k + 1 < ctx.args.size())
            args << ctx.args[++k];
    }
    if (!ctlOptions(args,
            {{"--out", &outDir}, {"--from", &from}, {"--to", &to}, {"--parallel", &parallelText}, {"--port", &portText},
                {"--deadline", &deadlineText}, {"--max-files", &maxFilesText}, {"--max-entries", &entriesText},
                {"--max-listing-mb", &megabytesText}},
            &positional, &why))
        return usage(ctx, why);
    if (outDir.isEmpty())
        return usage(ctx, "--out is needed");
    if (positional.isEmpty())
        return usage(ctx, "no recorder address");
    const QString address = positional.takeFirst();
    PelIpAddr ip;
    if (!CtlSession::parseAddress(address, &ip))
        return usage(ctx, "not an IPv4 address: " + address);
    const bool byRange = !from.isEmpty() || !to.isEmpty();
    QDateTime start, end;
    if (byRange) {
        start = ctlParseUtc(from);
        end = ctlParseUtc(to);
        if (!start.isValid() || !end.isValid())
            return usage(ctx, "--from and --to go together and take UTC times");
        if (end < start)
            return usage(ctx, "--to is before --from");
    }
    if (!byRange && positional.isEmpty())
        return usage(ctx, "name the files, or give --from and --to");
    int parallel = 3;
    if (!parallelText.isEmpty()) {
        bool ok = false;
        parallel = parallelText.toInt(&ok);
        if (!ok || parallel < 1 || parallel > 16)
            return usage(ctx, "--parallel takes 1 to 16");
    }
    quint16 port = 21;
    if (!ctlPort(portText, &port))
        return usage(ctx, "--port takes 1 to 65535");
    int deadline = kAutoDeadline;
    if (!CtlFtp::parseDeadline(deadlineText, &deadline))
        return usage(ctx, "--deadline takes whole seconds, 0 for none");
    CtlFtp::Bounds bounds;
    if (!CtlFtp::parseBounds(entriesText, megabytesText, &bounds, &why))
        return usage(ctx, why);
    qint64 maxFiles = kDefaultMaxFiles;
    if (!maxFilesText.isEmpty()) {
        bool ok = false;
        maxFiles = maxFilesText.toLongLong(&ok);
        if (!ok || maxFiles < 0)
            return usage(ctx, "--max-files takes a whole number, 0 for no bound");
    }
    if (!ctlWritableFolder(ctx, "fetch", outDir))
        return CTL_FILE;

    QTextStream& out = *ctx.out;
    std::vector<Item> items;
    // A run that ends before any transfer: said on standard error, and with
    // --json in the summary too.
    auto endEarly = [&](int status, const QString& reason) {
        if (!reason.isEmpty())
            *ctx.err << "vantorctl: fetch: " << PelQtPeerText::shown(reason) << Qt::endl;
        if (json)
            writeSummary(out, address, items, overwrite, 0, 0, status == CTL_INTERRUPTED, reason, status);
        return status;
    };
    QSet<QString> names;
    auto addItem = [&](const QString& name, qint64 size) {
        if (names.contains(name))
            return;
        names.insert(name);
        Item item;
        item.name = name;
        item.listedSize = size;
        items.push_back(std::move(item));
    };
    for (const QString& name : positional)
        addItem(name, -1);
    if (byRange) {
        QList<CtlFtp::Listing> listings;
        if (!CtlFtp::findRecordings(ctx, {address}, port, start, end, 0, bounds, &listings))
            return endEarly(CTL_INTERRUPTED, QStringLiteral("stopped"));
        const CtlFtp::Listing& l = listings.first();
        if (!l.error.isEmpty())
            return endEarly(l.status ? l.status : CtlFtp::exitCodeFor(l.error),
                address + QStringLiteral(": ") + CtlFtp::oneLine(l.error));
        for (const QUrlInfo& f : l.files)
            addItem(f.name(), f.size());
    }
    if (items.empty()) {
        if (!json)
            out << "Nothing to fetch from " << address << Qt::endl;
        return endEarly(CTL_OK, QString());
    }
    if (maxFiles > 0 && qint64(items.size()) > maxFiles)
        return endEarly(CTL_REFUSED,
            QStringLiteral("%1: %2 files to fetch, more than %3 (--max-files raises the bound); nothing fetched")
                .arg(address)
                .arg(items.size())
                .arg(maxFiles));
    const QString absDir = QFileInfo(outDir).absoluteFilePath();
    auto localFile = [&absDir](const QString& name, struct stat* st) {
        return ::lstat(PelFtpName::localPath(absDir + QLatin1Char('/') + name).constData(), st) == 0;
    };
    // A file named on the command line that is here already is "already
    // here" when the recorder has it at the same size: the folder's
    // listing tells.
    if (!overwrite) {
        bool ask = false;
        for (const Item& i : items) {
            struct stat st;
            ask = ask || (i.listedSize < 0 && localFile(i.name, &st));
        }
        QMap<QString, qint64> sizes;
        QString why;
        if (ask && !CtlFtp::folderSizes(ctx, address, port, &sizes, &why)) {
            if (CtlInterrupt::requested())
                return endEarly(CTL_INTERRUPTED, QStringLiteral("stopped"));
            *ctx.err << "vantorctl: fetch: " << address
                     << ": cannot list the Data folder to compare sizes: " << PelQtPeerText::shown(CtlFtp::oneLine(why))
                     << Qt::endl;
        }
        for (Item& i : items) {
            if (i.listedSize < 0 && sizes.contains(i.name))
                i.listedSize = sizes.value(i.name);
        }
    }

    PelFtpDownloadQueue queue;
    queue.setMaxDownloads(parallel);
    Progress progress(out, items, json);
    // With --json a file's object comes when its outcome is known; failed
    // and stopped ones once the run has ended, with what they left.
    auto report = [&](const Item& i, const QString& line) {
        if (!json) {
            progress.event(line);
        } else if (i.state == Item::Done || i.state == Item::AlreadyHere || outcome(i, overwrite) == "kept") {
            CtlJson::writeLine(out, fileObject(i, address, overwrite, absDir));
            out.flush();
        }
    };
    QEventLoop loop;
    bool interrupted = false;
    // What the folder holds decides for every file first; a file to fetch
    // gets its request only when the queue is about to need it, and loses
    // it once done, so that a run of many files holds a few at a time.
    std::vector<size_t> toFetch;
    for (size_t k = 0; k < items.size(); ++k) {
        Item& item = items[k];
        struct stat st;
        if (PelFtpDownloadRequest::localNameProblem(item.name).isEmpty())
            item.existed = localFile(item.name, &st);
        // The same command can be run until it succeeds.
        if (item.existed && !overwrite && S_ISREG(st.st_mode) && item.listedSize >= 0 &&
            qint64(st.st_size) == item.listedSize) {
            item.state = Item::AlreadyHere;
            item.done = item.listedSize;
            report(item,
                QStringLiteral("already here %1 (%2)")
                    .arg(PelQtPeerText::shown(item.name), CtlFtp::bytesText(item.listedSize)));
            continue;
        }
        // What the user already has is never touched without being told.
        if (item.existed && !overwrite) {
            item.state = Item::Failed;
            item.status = CTL_FILE;
            item.error =
                QStringLiteral("%1 is already in %2; kept it (--overwrite replaces it)").arg(item.name, outDir);
            report(item,
                QStringLiteral("failed  %1: %2")
                    .arg(PelQtPeerText::shown(item.name), PelQtPeerText::shown(item.error)));
            continue;
        }
        toFetch.push_back(k);
    }
    int open = int(toFetch.size());
    size_t launched = 0;
    QHash<int32_t, size_t> byId;
    std::vector<size_t> live; // items that hold a request

    // As many waiting in the queue as it runs: a place that frees is
    // filled at once.
    std::function<void()> topUp;
    auto launch = [&](size_t k) {
        Item& item = items[k];
        item.request.reset(
            new PelFtpDownloadRequest(PelNetHostInfo(ip), item.name, PelFtp::dataFolder(), absDir, QString()));
        PelFtpDownloadRequest* r = item.request.get();
        byId.insert(r->requestId(), k);
        live.push_back(k);
        r->ftp()->setPort(port);
        r->ftp()->setInactivityTimeout(ctx.timeoutMs);
        r->setBusyRetries(CtlFtp::kBusyRetries, CtlFtp::kBusyRetryMs);
        // Without SIZE from the server, the listing's size tells a whole file.
        r->setExpectedSize(item.listedSize);
        // What an unfinished download received stays as NAME.partial.
        r->setKeepPartial(true);
        // A file that appears under the name meanwhile is the user's too.
        r->setReplaceExisting(overwrite);
        QObject::connect(r, &PelFtpDownloadRequest::progress, [&item](int32_t, int64_t done, int64_t total) {
            item.done = done;
            item.total = total;
        });
        QObject::connect(
            r, &PelFtpDownloadRequest::failed, [&item](int32_t, const QString& text) { item.error = text; });
        QObject::connect(
            r, &PelFtpDownloadRequest::restartAnswered, [&item](int32_t, qint64 offset) { item.resumedAt = offset; });
        QObject::connect(r, &PelFtpDownloadRequest::complete, [&, k](int32_t, bool error) {
            Item& it = items[k];
            if (it.state == Item::Done || it.state == Item::Failed || it.state == Item::Cancelled)
                return;
            if (interrupted && !error) {
                it.state = Item::Cancelled;
            } else if (error) {
                it.state = Item::Failed;
                report(it,
                    QStringLiteral("failed  %1: %2")
                        .arg(PelQtPeerText::shown(it.name), PelQtPeerText::shown(CtlFtp::oneLine(it.error))));
            } else {
                it.state = Item::Done;
                const QString continued = it.resumedAt > 0
                    ? QStringLiteral(", continued from %1").arg(CtlFtp::bytesText(it.resumedAt))
                    : QString();
                report(it,
                    QStringLiteral("fetched %1 (%2%3)")
                        .arg(PelQtPeerText::shown(it.name), CtlFtp::bytesText(it.done), continued));
            }
            if (--open == 0) {
                loop.quit();
                return;
            }
            // The queue fills a freed place only when asked.
            if (!interrupted) {
                QTimer::singleShot(0, &queue, [&] {
                    topUp();
                    queue.startQueuedRequests();
                });
            }
        });
        queue.enqueue(r);
    };
    topUp = [&] {
        while (!interrupted && launched < toFetch.size() && queue.numPending() < parallel)
            launch(toFetch[launched++]);
    };
    // A finished request goes once the queue has let go of it and its
    // session has ended, and not on the tick that first finds it so: the
    // queue's handler of it is deleted from the event loop and still uses
    // it on the way out.
    std::vector<size_t> leaving;
    auto dropFinished = [&] {
        for (size_t k : leaving) {
            byId.remove(items[k].request->requestId());
            items[k].request.reset();
            live.erase(std::find(live.begin(), live.end(), k));
        }
        leaving.clear();
        for (size_t k : live) {
            const Item& i = items[k];
            if (i.state != Item::Waiting && i.state != Item::Running && !i.request->sessionOpen() &&
                !queue.requestById(i.request->requestId()))
                leaving.push_back(k);
        }
    };
    QObject::connect(&queue, &PelFtpDownloadQueue::downloadStarted, [&](int32_t id) {
        const auto found = byId.constFind(id);
        if (found == byId.constEnd())
            return;
        items[*found].state = Item::Running;
        items[*found].clock.start();
        // The next file of the folder waits in the queue by the time this
        // one ends, so that it can take this one's session over.
        topUp();
    });

    CtlInterrupt interrupt([&] {
        interrupted = true;
        // Files the queue has not been given are not fetched either.
        for (; launched < toFetch.size(); ++launched) {
            items[toFetch[launched]].state = Item::Cancelled;
            --open;
        }
        queue.cancelAll();
        if (open == 0)
            loop.quit();
    });
    QTimer tick;
    tick.setInterval(200);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (size_t k : live) {
            Item& i = items[k];
            if (i.state != Item::Running)
                continue;
            // A file waiting for the server's other sessions to end has
            // not started yet; one the server keeps refusing on its own
            // has.
            if (i.request->isRetryHeld()) {
                i.clock.start();
                continue;
            }
            const qint64 limit = i.deadlineMs(deadline);
            if (limit <= 0 || i.clock.elapsed() < limit)
                continue;
            QString text = QStringLiteral("deadline of %1 s passed: %2")
                               .arg((limit + 999) / 1000)
                               .arg(CtlFtp::stillBusy(*i.request->ftp(), address));
            if (i.request->ftp()->currentCommand() == QFtp::Get)
                text += QStringLiteral(", %1 of %2 received")
                            .arg(CtlFtp::bytesText(i.done),
                                i.expected() > 0 ? CtlFtp::bytesText(i.expected()) : QStringLiteral("?"));
            i.status = CTL_UNREACHABLE;
            i.request->failWith(text);
        }
        dropFinished();
        progress.draw();
    });
    tick.start();
    topUp();
    queue.startQueuedRequests();
    if (open > 0)
        loop.exec();
    tick.stop();
    progress.erase();

    int ok = 0;
    int here = 0;
    qint64 bytes = 0;
    int status = CTL_OK;
    QStringList incomplete;
    for (const Item& i : items) {
        if (i.state == Item::AlreadyHere) {
            ++here;
            continue;
        }
        if (i.state == Item::Done) {
            ++ok;
            bytes += i.done - i.resumedAt;
        } else if (i.state == Item::Failed) {
            status = std::max(status, failureStatus(i));
        }
        if (i.state != Item::Done) {
            // The download ran into a working file: the final name still
            // holds whatever it held before.
            struct stat st;
            const bool partial =
                localFile(i.name + QStringLiteral(".partial"), &st) && S_ISREG(st.st_mode) && st.st_size > 0;
            incomplete << QStringLiteral("  %1 (%2)")
                              .arg(PelQtPeerText::shown(i.name),
                                  partial ? QStringLiteral("partial file left, %1 of %2; fetch continues it")
                                                .arg(CtlFtp::bytesText(qMax<qint64>(i.done, st.st_size)),
                                                    i.expected() > 0 ? CtlFtp::bytesText(i.expected())
                                                                     : QStringLiteral("?"))
                                      : i.existed && !overwrite ? QStringLiteral("kept the file already there")
                                      : i.existed && i.state == Item::Failed
                                      ? QStringLiteral("failed; the file already there is unchanged")
                                      : i.state == Item::Failed ? QStringLiteral("failed")
                                                                : QStringLiteral("not fetched"));
        }
    }
    const double secs = qMax<qint64>(1, progress.elapsedMs()) / 1000.0;
    const int result = interrupted ? int(CTL_INTERRUPTED) : status;
    if (json) {
        for (const Item& i : items) {
            if (i.state != Item::Done && i.state != Item::AlreadyHere && outcome(i, overwrite) != "kept")
                CtlJson::writeLine(out, fileObject(i, address, overwrite, absDir));
        }
        writeSummary(out, address, items, overwrite, bytes, secs, interrupted, QString(), result);
    } else {
        out << ok << " of " << items.size() << " files fetched, "
            << (here ? QStringLiteral("%1 already here, ").arg(here) : QString()) << CtlFtp::bytesText(bytes) << " in "
            << QString::number(secs, 'f', 1) << " s (" << CtlFtp::bytesText(qint64(bytes / secs)) << "/s)" << Qt::endl;
    }
    if (!incomplete.isEmpty()) {
        QTextStream& err = *ctx.err;
        err << (interrupted ? "vantorctl: fetch: stopped; incomplete files:" : "vantorctl: fetch: incomplete files:")
            << "\n"
            << incomplete.join('\n') << Qt::endl;
    }
    return result;
}

} // namespace

VANTORCTL_COMMAND(fetch, kUsage,
    "download recordings from a recorder's Data folder, by name or time range; a file already "
    "in the folder at the recorder's size is already here, one of another size is kept and named "
    "as not fetched unless --overwrite is given; a partial download is continued; each file "
    "gets a deadline (default 30 s and 1 s per 50 kB, 0 for none); a run fetches at most "
    "--max-files files (default 10000, 0 for no bound); with --json one JSON object a file, with "
    "its outcome, and a summary",
    runFetch);
