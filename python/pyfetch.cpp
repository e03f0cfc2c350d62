// SPDX-License-Identifier: MIT
#include "pyfetch.h"

#include "pyeventloop.h"
#include "pyexception.h"

#include "nevftpfilefinder.h"
#include "pelfleetlister.h"
#include "pelftp.h"
#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "pelnethostinfo.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace py = pybind11;

namespace {

// A server that turns sessions away is tried again this often, as the
// client does.
const int BusyRetries = 4;
// A wait in milliseconds, handed with the count above to setBusyRetries() on each request.
const int BusyRetryMs = 1000;

// One file to fetch and what became of it. The request stays null for a file that is never asked
// for, because it is kept as it is or its local name cannot be used. The outcome is then already
// set.
struct Item
{
    QString name;
    // -1 stands for a size nobody listed, as for files given by name. No file on disk has that
    // size, so such a file can never count as "already here".
    qint64 listedSize = -1;
    QString outcome;
    std::unique_ptr<PelFtpDownloadRequest> request;
};

} // namespace

py::dict pyFetch(const std::string& addressText, const std::string& outText, qint64 start, qint64 end,
    const std::vector<std::string>& names, bool overwrite, double timeoutSeconds)
{
    const QString address = QString::fromStdString(addressText);
    QVector<quint32> addresses;
    QString why;
    // parseTargets() can give more than one address, so the count is checked as well. A "/" is
    // turned away even when the text would come down to a single address.
    if (address.contains(QLatin1Char('/')) || !PelFleetLister::parseTargets({address}, &addresses, &why) ||
        addresses.size() != 1 || addresses[0] == 0 || addresses[0] == 0xFFFFFFFFu)
        throw py::value_error("not a recorder's IPv4 address: " + addressText);
    // Written as a negated range so that NaN, which fails every comparison, is rejected too.
    if (!(timeoutSeconds > 0 && timeoutSeconds <= 3600))
        throw py::value_error("timeout takes seconds from more than 0 to 3600");
    // A negative start means no range was given, and end is then ignored. A range with end equal
    // to start passes.
    const bool byRange = start >= 0;
    if (byRange && end < start)
        throw py::value_error("end is before start");
    if (!byRange && names.empty())
        throw py::value_error("name the files, or give start and end");
    const QString outDir = QFileInfo(QString::fromStdString(outText)).absoluteFilePath();
    const QFileInfo outInfo(outDir);
    if (!outInfo.isDir() || !outInfo.isWritable())
        pyRaise(
            PyErrorKind::File, QStringLiteral("the output folder %1 does not exist or is not writable").arg(outDir));
    const int timeoutMs = int(std::lround(timeoutSeconds * 1000));

    // Declared ahead of the finder, the queue and the requests, so it outlives the objects whose
    // signals use it as context.
    PyEventLoop loop;
    std::vector<Item> items;
    // Keeps names unique, which the outcome dictionary relies on. The first entry wins: names
    // given by the caller go in before the listing.
    auto add = [&](const QString& name, qint64 size) {
        for (const Item& i : items) {
            if (i.name == name)
                return;
        }
        items.push_back(Item {name, size, QString(), nullptr});
    };
    for (const std::string& n : names)
        add(QString::fromStdString(n), -1);
    if (byRange) {
        NevFtpFileFinder finder;
        QString failure;
        bool listed = false;
        // The files themselves are read from finder.results() after the loop, so this only notes
        // that the listing ended.
        QObject::connect(&finder, &NevFtpFileFinder::filesFound, &loop, [&](QList<QUrlInfo>&) {
            listed = true;
            loop.quit();
        });
        // Only the text is kept here; the loop is not left on a failure. The text is looked at
        // after exec() returns, and before `listed`, so a failure is raised even when a listing
        // was also reported.
        QObject::connect(&finder, &NevFtpFileFinder::listFailed, &loop,
            [&](const QString&, const QString& text) { failure = text; });
        QStringList one {address};
        finder.findFilesInTimeRange(
            one, QDateTime::fromSecsSinceEpoch(start, Qt::UTC), QDateTime::fromSecsSinceEpoch(end, Qt::UTC));
        // The clients are asked for after findFilesInTimeRange() and before the loop runs, so the
        // time-out is set before any waiting starts.
        for (PelFtp* ftp : finder.clients())
            ftp->setInactivityTimeout(timeoutMs);
        // The finder ends a listing by itself once nothing more comes.
        loop.exec(-1);
        if (!failure.isEmpty())
            pyRaise(PyErrorKind::Unreachable, QStringLiteral("%1: %2").arg(address, failure.simplified()));
        if (!listed)
            pyRaise(PyErrorKind::Timeout, QStringLiteral("the listing of %1 did not end").arg(address));
        for (const QUrlInfo& f : finder.results())
            add(f.name(), f.size());
    }

    // Declared after the items, so it is destroyed first, while the requests it holds pointers to
    // still exist.
    PelFtpDownloadQueue queue;
    // Counts requests that have not yet completed. The one that brings it to 0 ends the loop.
    int open = 0;
    // From here on `items` must not grow or shrink: the handlers below hold references to its
    // elements, and a reallocation would leave them dangling.
    for (Item& item : items) {
        const QFileInfo here(QDir(outDir).filePath(item.name));
        if (here.exists() && !overwrite) {
            // For example, a listed size of 5000 and a local file of 5000 bytes gives "already
            // here". A local file of 4999 bytes, a folder of that name or an unlisted size gives
            // the longer sentence.
            item.outcome = here.isFile() && here.size() == item.listedSize
                ? QStringLiteral("already here")
                : QStringLiteral("%1 is already in %2; kept it (overwrite=True replaces it)").arg(item.name, outDir);
            continue;
        }
        item.request = std::make_unique<PelFtpDownloadRequest>(
            PelNetHostInfo(PelIpAddr(addresses[0])), item.name, QStringLiteral("Data"), outDir, QString());
        PelFtpDownloadRequest* r = item.request.get();
        // Checked before the request is counted or queued, so a dropped request leaves nothing for
        // the loop to wait for.
        if (!r->localNameProblem().isEmpty()) {
            item.outcome = r->localNameProblem();
            item.request.reset();
            continue;
        }
        ++open;
        r->ftp()->setInactivityTimeout(timeoutMs);
        r->setBusyRetries(BusyRetries, BusyRetryMs);
        r->setExpectedSize(item.listedSize);
        r->setKeepPartial(true);
        r->setReplaceExisting(overwrite);
        QObject::connect(r, &PelFtpDownloadRequest::failed, &loop, [&item](int32_t, const QString& text) {
            // The first reason is kept; a later failure of the same request does not replace it.
            if (item.outcome.isEmpty())
                item.outcome = text.simplified();
        });
        // Decides the final outcome. Success overwrites any failure text noted on the way, while
        // an error keeps that text and falls back to "failed" when there was none.
        QObject::connect(r, &PelFtpDownloadRequest::complete, &loop, [&](int32_t, bool error) {
            if (!error)
                item.outcome = QStringLiteral("fetched");
            else if (item.outcome.isEmpty())
                item.outcome = QStringLiteral("failed");
            if (--open == 0)
                loop.quit();
            else
                // The queue fills a freed place only when asked.
                QTimer::singleShot(0, &queue, [&queue] { queue.startQueuedRequests(); });
        });
        queue.enqueue(r);
    }
    // With every file settled beforehand no completion would ever arrive to quit the loop, so it
    // must not be entered.
    if (open > 0) {
        queue.startQueuedRequests();
        // Each request ends by itself: done, failed, or silent past its
        // inactivity time-out.
        loop.exec(-1);
    }
    py::dict outcomes;
    for (const Item& i : items)
        outcomes[py::str(i.name.toStdString())] = i.outcome.toStdString();
    return outcomes;
}
