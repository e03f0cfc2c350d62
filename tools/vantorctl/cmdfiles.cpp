#include "ctlargs.h"
#include "ctlftp.h"
#include "ctlsession.h"
#include "ctltext.h"
#include "ctlwavrun.h"

#include "nevftpfilefinder.h"

#include <QLocale>

#include <algorithm>

namespace {

const char* const kUsage = "--from TIME --to TIME [--port N] ADDRESS...";

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: files: " << why << "\n"
             << "vantorctl: usage: vantorctl files " << kUsage << "\n"
             << "           TIME is UTC, YYYY-MM-DDTHH:MM:SS" << Qt::endl;
    return CTL_USAGE;
}

int runFiles(CtlContext& ctx)
{
    QString from, to, portText, why;
    QStringList addresses;
    if (!ctlOptions(ctx.args, {{"--from", &from}, {"--to", &to}, {"--port", &portText}}, &addresses, &why))
        return usage(ctx, why);
    const QDateTime start = ctlParseUtc(from);
    const QDateTime end = ctlParseUtc(to);
    if (!start.isValid() || !end.isValid())
        return usage(ctx, "--from and --to take UTC times");
    if (end < start)
        return usage(ctx, "--to is before --from");
    if (addresses.isEmpty())
        return usage(ctx, "no recorder address");
    for (const QString& a : addresses) {
        PelIpAddr ip;
        if (!CtlSession::parseAddress(a, &ip))
            return usage(ctx, "not an IPv4 address: " + a);
    }
    quint16 port = 21;
    if (!ctlPort(portText, &port))
        return usage(ctx, "--port takes 1 to 65535");

    CtlQuiet quiet(ctx.verbose);
    QList<CtlFtp::Listing> listings;
    if (!CtlFtp::findRecordings(ctx, addresses, port, start, end, &listings)) {
        *ctx.err << "vantorctl: files: stopped" << Qt::endl;
        return CTL_INTERRUPTED;
    }

    QTextStream& out = *ctx.out;
    int status = CTL_OK;
    int count = 0;
    qint64 bytes = 0;
    int listed = 0;
    for (CtlFtp::Listing& l : listings) {
        if (!l.error.isEmpty()) {
            *ctx.err << "vantorctl: files: " << l.address << ": "
                     << ctlPeerText(CtlFtp::oneLine(l.error)) << Qt::endl;
            if (status == CTL_OK)
                status = CtlFtp::exitCodeFor(l.error);
            if (l.files.isEmpty())
                continue;
        }
        ++listed;
        std::sort(l.files.begin(), l.files.end(), [](const QUrlInfo& a, const QUrlInfo& b) {
            const QDateTime ta = NevFtpFileFinder::timeStampOf(a.name());
            const QDateTime tb = NevFtpFileFinder::timeStampOf(b.name());
            return ta != tb ? ta < tb : a.name() < b.name();
        });
        for (const QUrlInfo& f : l.files) {
            out << l.address << "  " << ctlPeerText(f.name()) << "  " << f.size() << "  "
                << QLocale::c().toString(NevFtpFileFinder::timeStampOf(f.name()), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                << "\n";
            ++count;
            bytes += f.size();
        }
    }
    out << count << (count == 1 ? " recording" : " recordings") << ", " << CtlFtp::bytesText(bytes)
        << ", on " << listed << " of " << addresses.size()
        << (addresses.size() == 1 ? " recorder" : " recorders") << Qt::endl;
    return status;
}

} // namespace

VANTORCTL_COMMAND(files, kUsage, "list the recordings of recorders made between two UTC times",
                  runFiles);
