// SPDX-License-Identifier: MIT
#include "ctlftp.h"

#include "ctlwavrun.h"
#include "nevftpfilefinder.h"
#include "pelftp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <vector>

namespace CtlFtp {

namespace {

// About what an entry kept costs: the entry, its three strings, its dates.
qint64 keptCost(const QUrlInfo& info)
{
    // Two bytes per character, as QString stores UTF-16, plus fixed shares for the strings and
    // dates. Name, owner and group of 20, 3 and 3 characters cost 52 + 96 + 96 = 244 bytes on top
    // of the entry itself.
    return qint64(sizeof(QUrlInfo)) + 2 * (info.name().size() + info.owner().size() + info.group().size()) + 3 * 32 +
        2 * 48;
}

// An empty text is a success that leaves *value as it was, which is how an option not given keeps
// its default. A refused text leaves it alone too.
bool wholeNumber(const QString& text, qint64* value)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0)
        return false;
    *value = v;
    return true;
}

} // namespace

// The entries are stored before the megabytes are checked, so after a false return *bounds may be
// half changed.
bool parseBounds(const QString& entries, const QString& megabytes, Bounds* bounds, QString* why)
{
    // Carries the default through whole megabytes: 64000000 bytes become 64 and, with no option
    // given, 64000000 again. A default that is not a whole number of megabytes would be rounded
    // down.
    qint64 mb = bounds->listingBytes / (1000 * 1000);
    if (!wholeNumber(entries, &bounds->entries)) {
        *why = QStringLiteral("--max-entries takes a whole number, 0 for no bound");
        return false;
    }
    // The upper limit keeps the product below at 10^12 bytes or less, well inside 64 bits.
    if (!wholeNumber(megabytes, &mb) || mb > 1000 * 1000) {
        *why = QStringLiteral("--max-listing-mb takes a whole number of megabytes, 0 for no bound");
        return false;
    }
    bounds->listingBytes = mb * 1000 * 1000;
    return true;
}

// Starts all recorders at once and waits in one event loop until each has ended, the deadline
// passes or the user stops it. Only a stop returns false; a recorder's failure is in the error and
// status of its Listing, which has the index of its address.
bool findRecordings(CtlContext& ctx, const QStringList& addresses, quint16 port, const QDateTime& from,
    const QDateTime& to, int deadlineSecs, const Bounds& bounds, QList<Listing>* out)
{
    // One finder per recorder, so that every file keeps its recorder and
    // every failure its address.
    std::vector<std::unique_ptr<NevFtpFileFinder>> finders;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    int open = addresses.size();
    // Marks who has ended, so that a recorder reporting twice, say by a time-out and then its
    // files, lowers the count of open ones only once.
    std::vector<char> ended(size_t(addresses.size()), 0);
    auto end = [&ended, &open, &loop](int i) {
        if (ended[size_t(i)])
            return;
        ended[size_t(i)] = 1;
        if (--open == 0)
            loop.quit();
    };
    // What a recorder was still doing when it was given up.
    auto busyText = [&finders](int i, const QString& address, int secs) {
        const QList<PelFtp*>& clients = finders[size_t(i)]->clients();
        return clients.isEmpty() ? address + QStringLiteral(" gave no answer")
                                 : stillBusy(*clients.first(), address, secs);
    };
    out->clear();
    for (int i = 0; i < addresses.size(); ++i) {
        const QString& address = addresses[i];
        // The handlers below keep the index and not a reference, as the list still grows while
        // they are being connected.
        out->append({address, {}, {}, 0});
        finders.emplace_back(new NevFtpFileFinder);
        NevFtpFileFinder* f = finders.back().get();
        f->setPort(port);
        // A listing may run long before its recordings come (other files
        // first); the time-out is for the silence between answers.
        f->setCollectTimeout(kCollectSeconds * 1000);
        QObject::connect(f, &NevFtpFileFinder::listFailed, [out, i](const QString&, const QString& text) {
            // The first error stays, as a later one is often just its consequence.
            if ((*out)[i].error.isEmpty())
                (*out)[i].error = text;
        });
        QObject::connect(f, &NevFtpFileFinder::filesFound, [out, i, f, &end, &ended](QList<QUrlInfo>& files) {
            // Files that come after the recorder was given up must not overwrite what was stored
            // then.
            if (ended[size_t(i)])
                return;
            (*out)[i].files = files;
            (*out)[i].stamps = f->stamps();
            end(i);
        });
        QObject::connect(f, &NevFtpFileFinder::timeout, [out, i, &end, &clock, busyText, address] {
            // An error already set, such as a passed bound, says more than the time-out and is
            // kept. The seconds are rounded: 4600 ms become 5 s.
            if ((*out)[i].error.isEmpty()) {
                (*out)[i].error = busyText(i, address, int((clock.elapsed() + 500) / 1000));
                (*out)[i].status = CTL_UNREACHABLE;
            }
            end(i);
        });
        QStringList one {address};
        f->findFilesInTimeRange(one, from, to);
        // The clients are asked for only after the search has been started on the finder.
        for (PelFtp* ftp : f->clients()) {
            ftp->setInactivityTimeout(ctx.timeoutMs);
            // A recorder past a bound is given up with what it gave; the
            // finder has taken the entry by the time this runs.
            auto named = std::make_shared<qint64>(0);
            // Shared because the handler outlives this turn of the loop; each client has its own
            // three counters.
            auto kept = std::make_shared<int>(0);
            auto keptBytes = std::make_shared<qint64>(0);
            QObject::connect(ftp, &QFtp::listInfo, [=, &bounds](const QUrlInfo&) {
                Listing& l = (*out)[i];
                if (!l.error.isEmpty())
                    return;
                // Counts every entry the recorder names, wanted or not, while the memory bound
                // counts only those the finder keeps.
                ++*named;
                const QList<QUrlInfo>& results = f->results();
                // Goes on where the last call stopped, so each result is priced once: growth from
                // 3 to 5 adds only the entries at 3 and 4.
                for (; *kept < results.size(); ++*kept)
                    *keptBytes += keptCost(results[*kept]);
                if (bounds.entries > 0 && *named > bounds.entries)
                    l.error = QStringLiteral("listing of %1 stopped: more than %2 entries "
                                             "(--max-entries raises the bound)")
                                  .arg(address)
                                  .arg(bounds.entries);
                else if (bounds.listingBytes > 0 && *keptBytes > bounds.listingBytes)
                    l.error = QStringLiteral("listing of %1 stopped: its recordings take more than %2 MB "
                                             "(--max-listing-mb raises the bound)")
                                  .arg(address)
                                  .arg(bounds.listingBytes / (1000 * 1000));
                if (l.error.isEmpty())
                    return;
                l.status = CTL_REFUSED;
                // close() comes last, since queued earlier it would be dropped with the other
                // pending commands. The recorder is not ended here but by the finder's filesFound
                // or timeout, and the error set above survives both.
                ftp->clearPendingCommands();
                ftp->abort();
                ftp->close();
            });
        }
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        for (int i = 0; i < addresses.size(); ++i) {
            if (ended[size_t(i)])
                continue;
            Listing& l = (*out)[i];
            NevFtpFileFinder* f = finders[size_t(i)].get();
            // Results, stamps and the busy text are taken before initialize() is called, and the
            // signals are cut first so that it cannot call back into the handlers. Recorders that
            // have ended keep their listings.
            l.files = f->results();
            l.stamps = f->stamps();
            l.error = QStringLiteral("deadline of %1 s passed: %2").arg(deadlineSecs).arg(busyText(i, l.address, -1));
            l.status = CTL_UNREACHABLE;
            QObject::disconnect(f, nullptr, nullptr, nullptr);
            f->initialize();
            end(i);
        }
    });
    if (deadlineSecs > 0)
        deadline.start(deadlineSecs * 1000);
    bool interrupted = false;
    CtlInterrupt interrupt([&] {
        interrupted = true;
        loop.quit();
    });
    // With no addresses nothing would ever quit the loop.
    if (open > 0)
        loop.exec();
    return !interrupted;
}

bool folderSizes(CtlContext& ctx, const QString& address, quint16 port, QMap<QString, qint64>* sizes, QString* error)
{
    PelFtp ftp(address);
    ftp.setPort(port);
    ftp.setInactivityTimeout(ctx.timeoutMs);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&ftp, &QFtp::listInfo, [sizes](const QUrlInfo& info) {
        // Entries go in as they arrive, so *sizes may be partly filled when the function fails.
        if (!info.isDir())
            sizes->insert(info.name(), info.size());
    });
    QObject::connect(&ftp, &QFtp::done, [&](bool e) {
        failed = e;
        loop.quit();
    });
    // These calls only queue the commands, which run in order once the loop does. An error drops
    // those still waiting, and done() ends the loop either way.
    ftp.connectToHost(address, port);
    ftp.login();
    ftp.cd(PelFtp::dataFolder());
    ftp.list();
    ftp.close();
    CtlInterrupt interrupt([&] {
        failed = true;
        loop.quit();
    });
    loop.exec();
    if (failed)
        *error = CtlInterrupt::requested() ? QStringLiteral("stopped") : ftp.errorString();
    return !failed;
}

QString stillBusy(const QFtp& ftp, const QString& address, int secs)
{
    // A negative secs leaves the time out, for the deadline message that already names it.
    const QString after = secs >= 0 ? QStringLiteral(" after %1 s").arg(secs) : QString();
    switch (ftp.currentCommand()) {
    case QFtp::ConnectToHost:
        return QStringLiteral("connection to %1 still not ready%2").arg(address, after);
    case QFtp::Login:
        return QStringLiteral("login at %1 still not answered%2").arg(address, after);
    case QFtp::Cd:
        return QStringLiteral("change to the Data folder of %1 still not answered%2").arg(address, after);
    case QFtp::List:
        return QStringLiteral("listing of %1 still running%2").arg(address, after);
    case QFtp::Get:
        return QStringLiteral("download from %1 still running%2").arg(address, after);
    default:
        return QStringLiteral("session with %1 still not ended%2").arg(address, after);
    }
}

bool parseDeadline(const QString& text, int* secs)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    // The limit of 2000000 s is 2000000000 ms, which still fits the int findRecordings() passes to
    // the timer. Empty text keeps *secs.
    const int v = text.toInt(&ok);
    // A longer deadline than QTimer can hold is as good as none.
    if (!ok || v < 0 || v > 2000000)
        return false;
    *secs = v;
    return true;
}

QString oneLine(const QString& text)
{
    QString t = text;
    // Must come before the plain line ends, or "Error:\ntext" would turn into "Error:: text".
    t.replace(QLatin1String(":\n"), QLatin1String(": "));
    t.replace(QLatin1Char('\n'), QLatin1String(": "));
    return t;
}

QString bytesText(qint64 bytes)
{
    // Decimal units, largest first: 1500000 gives "1.5 MB" and 999 gives "999 B".
    if (bytes >= 1000 * 1000 * 1000)
        return QString::number(bytes / 1e9, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= 1000 * 1000)
        return QString::number(bytes / 1e6, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1000)
        return QString::number(bytes / 1e3, 'f', 0) + QStringLiteral(" kB");
    return QString::number(bytes) + QStringLiteral(" B");
}

int exitCodeFor(const QString& failure)
{
    // The code is chosen by the wording of the message, so rewording one can change the exit
    // status. File failures are tested first and win over a text that also mentions a data
    // connection; whatever matches nothing counts as refused.
    if (failure.startsWith(QLatin1String("Cannot open")) || failure.startsWith(QLatin1String("Writing")) ||
        failure.startsWith(QLatin1String("Storing")) || failure.startsWith(QLatin1String("Not replacing")))
        return CTL_FILE;
    if (failure.startsWith(QLatin1String("Connection")) || failure.startsWith(QLatin1String("Connecting")) ||
        failure.startsWith(QLatin1String("Host")) || failure.contains(QLatin1String("did not answer")) ||
        failure.startsWith(QLatin1String("no answer")) || failure.contains(QLatin1String("data connection")))
        return CTL_UNREACHABLE;
    return CTL_REFUSED;
}

} // namespace CtlFtp
