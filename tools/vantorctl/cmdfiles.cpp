// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlftp.h"
#include "ctljson.h"
#include "ctlsession.h"
#include "pelqtpeertext.h"
#include "ctlwavrun.h"

#include "nevftpfilefinder.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

// Lists the recordings that a set of recorders made between two UTC times. The arguments are
// checked in full before the network is used, so a bad one costs no connection.
// CtlFtp::findRecordings then fills the listings, and a single pass over them prints each
// recorder's files in order of start time, as text or as JSON objects. Failures go to ctx.err and
// results to ctx.out, and one failed recorder does not stop the others from being printed. Totals
// gathered in that pass feed the closing summary and the exit status.
const char* const kUsage = "--from TIME --to TIME [--deadline SECONDS] [--port N] [--max-entries N] "
                           "[--max-listing-mb N] [--json] ADDRESS...";

// Long enough for a listing of a hundred thousand names on a slow link.
constexpr int kDefaultDeadline = 300;

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: files: " << why << "\n"
             << "vantorctl: usage: vantorctl files " << kUsage << "\n"
             << "           TIME is UTC, YYYY-MM-DDTHH:MM:SS" << Qt::endl;
    return CTL_USAGE;
}

QString isoUtc(qint64 msecs)
{
    // The explicit UTC spec makes Qt add a trailing Z, and ISODate leaves out the milliseconds: 0
    // becomes 1970-01-01T00:00:00Z.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(Qt::ISODate);
}

int runFiles(CtlContext& ctx)
{
    // Taken out before ctlOptions sees the arguments, since the option table there pairs each name
    // with a text value. A repeated --json does no harm.
    const bool json = ctx.args.removeAll(QStringLiteral("--json")) > 0;
    QString from, to, portText, deadlineText, entriesText, megabytesText, why;
    QStringList addresses;
    if (!ctlOptions(ctx.args,
            {{"--from", &from}, {"--to", &to}, {"--port", &portText}, {"--deadline", &deadlineText},
                {"--max-entries", &entriesText}, {"--max-listing-mb", &megabytesText}},
            &addresses, &why))
        return usage(ctx, why);
    CtlFtp::Bounds bounds;
    if (!CtlFtp::parseBounds(entriesText, megabytesText, &bounds, &why))
        return usage(ctx, why);
    const QDateTime start = ctlParseUtc(from);
    const QDateTime end = ctlParseUtc(to);
    if (!start.isValid() || !end.isValid())
        return usage(ctx, "--from and --to take UTC times");
    // Equal times pass, so a range of a single instant is allowed.
    if (end < start)
        return usage(ctx, "--to is before --from");
    if (addresses.isEmpty())
        return usage(ctx, "no recorder address");
    // One malformed address refuses the whole command, even if the others are good.
    for (const QString& a : addresses) {
        PelIpAddr ip;
        if (!CtlSession::parseAddress(a, &ip))
            return usage(ctx, "not an IPv4 address: " + a);
    }
    quint16 port = 21;
    if (!ctlPort(portText, &port))
        return usage(ctx, "--port takes 1 to 65535");
    int deadline = kDefaultDeadline;
    if (!CtlFtp::parseDeadline(deadlineText, &deadline))
        return usage(ctx, "--deadline takes whole seconds, 0 for none");

    QList<CtlFtp::Listing> listings;
    // A false result ends the command with no recordings printed and no summary. The trouble of a
    // single recorder arrives in the error of its listing instead.
    if (!CtlFtp::findRecordings(ctx, addresses, port, start, end, deadline, bounds, &listings)) {
        *ctx.err << "vantorctl: files: stopped" << Qt::endl;
        return CTL_INTERRUPTED;
    }

    QTextStream& out = *ctx.out;
    int status = CTL_OK;
    int count = 0;
    qint64 bytes = 0;
    int listed = 0;
    QStringList incomplete;
    for (CtlFtp::Listing& l : listings) {
        // An empty error means success whatever the status holds. With an error, a nonzero status
        // wins, and only a zero one is worked out from the text.
        const int failure = l.error.isEmpty() ? CTL_OK : l.status ? l.status : CtlFtp::exitCodeFor(l.error);
        if (failure != CTL_OK) {
            *ctx.err << "vantorctl: files: "
                     << (l.error.contains(l.address) ? QString() : l.address + QStringLiteral(": "))
                     << PelQtPeerText::shown(CtlFtp::oneLine(l.error)) << Qt::endl;
            // Keeps the highest code seen: a failure of 3 followed by one of 2 still ends in 3.
            status = std::max(status, failure);
            // What came before the listing stalled is shown, and said to
            // be a part only, where a script reading the output sees it.
            if (!l.files.isEmpty())
                incomplete << l.address;
        } else {
            ++listed;
        }
        // Holds pointers into l.files, so that list must not change while the entries are in use.
        struct Entry
        {
            qint64 stamp;
            const QUrlInfo* file;
        };
        std::vector<Entry> entries;
        entries.reserve(size_t(l.files.size()));
        // The stamps and files run in parallel, with stamps[i] belonging to files[i]; sorting
        // either alone would give files the wrong times.
        for (int i = 0; i < l.files.size(); ++i)
            entries.push_back({l.stamps[i].start.toMSecsSinceEpoch(), &l.files[i]});
        // Equal starts fall back to the name, because std::sort does not keep the order of equal
        // elements.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.stamp != b.stamp ? a.stamp < b.stamp : a.file->name() < b.file->name();
        });
        for (const Entry& e : entries) {
            if (json) {
                QJsonObject o {{QStringLiteral("kind"), QStringLiteral("recording")},
                    {QStringLiteral("recorder"), l.address}, {QStringLiteral("size"), e.file->size()}};
                CtlJson::insertName(&o, e.file->name());
                o.insert(QStringLiteral("start"), isoUtc(e.stamp));
                CtlJson::writeLine(out, o);
            } else {
                // The C locale keeps the time the same for scripts whatever the user's settings.
                out << l.address << "  " << PelQtPeerText::shown(e.file->name()) << "  " << e.file->size() << "  "
                    << QLocale::c().toString(
                           QDateTime::fromMSecsSinceEpoch(e.stamp, Qt::UTC), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    << "\n";
            }
            // Files of a broken-off listing count here too, though their recorder is not in
            // listed.
            ++count;
            bytes += e.file->size();
        }
        // Follows the recorder's own recordings. For a recorder that failed before naming a file,
        // incomplete is false: there is no part to distrust.
        if (json && failure != CTL_OK)
            CtlJson::writeLine(out,
                {{QStringLiteral("kind"), QStringLiteral("error")}, {QStringLiteral("recorder"), l.address},
                    {QStringLiteral("reason"), CtlFtp::oneLine(l.error)}, {QStringLiteral("exit_status"), failure},
                    {QStringLiteral("incomplete"), !l.files.isEmpty()}});
    }
    if (json) {
        CtlJson::writeLine(out,
            {{QStringLiteral("kind"), QStringLiteral("summary")}, {QStringLiteral("recordings"), count},
                {QStringLiteral("bytes"), bytes}, {QStringLiteral("recorders"), addresses.size()},
                {QStringLiteral("listed"), listed},
                {QStringLiteral("incomplete"), QJsonArray::fromStringList(incomplete)},
                {QStringLiteral("exit_status"), status}});
        out.flush();
        return status;
    }
    // With two addresses of which one failed, the line ends "on 1 of 2 recorders", even when the
    // failed one gave some files.
    out << count << (count == 1 ? " recording" : " recordings") << ", " << CtlFtp::bytesText(bytes) << ", on " << listed
        << " of " << addresses.size() << (addresses.size() == 1 ? " recorder" : " recorders");
    if (!incomplete.isEmpty())
        out << "; incomplete: the listing of " << incomplete.join(QStringLiteral(", ")) << " did not end";
    out << Qt::endl;
    return status;
}

} // namespace

VANTORCTL_COMMAND(files, kUsage,
    "list the recordings of recorders made between two UTC times; a recorder is given up when "
    "its listing names no recording for 30 s, runs past the deadline (default 300 s, 0 for "
    "none), names more than --max-entries files (default 200000) or its recordings take more than "
    "--max-listing-mb (default 128 MB; 0 for no bound); with --json one JSON object a recording, "
    "a recorder not listed whole and the summary",
    runFiles);
