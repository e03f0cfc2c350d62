// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlsession.h"

#include <QDateTime>
#include <QLocale>

#include <limits>

namespace {

const char* const kUsage = "ADDRESS [SECONDS]";

// Bad arguments return CTL_USAGE before a session is opened, and setTime() is tried only on an
// open one. Success needs more than an answer: the time answered must equal the time sent.
int runTime(CtlContext& ctx)
{
    if (!ctlArgCount(ctx, "time", kUsage, 1, 2))
        return CTL_USAGE;
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    if (ctx.args.size() == 2) {
        bool ok = false;
        // Parsed as 64 bits so that a number just too large still parses and fails on its range:
        // 2147483648 is read whole, then refused.
        seconds = ctx.args.at(1).toLongLong(&ok);
        // A clock before 1970 is never meant; the recorder would take it.
        if (!ok || seconds < 0 || seconds > std::numeric_limits<int32_t>::max()) {
            *ctx.err << "vantorctl: bad time \"" << ctx.args.at(1) << "\": expected seconds since 1970, 0 to 2147483647"
                     << Qt::endl;
            return CTL_USAGE;
        }
    }
    CtlSession session(ctx);
    if (!session.open(ctx.args.at(0)))
        return session.exitCode();
    int answered = 0;
    if (!session.setTime(int(seconds), &answered))
        return session.exitCode();
    // The C locale keeps the printed time the same whatever the user's language settings.
    const auto utc = [](qint64 s) {
        return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(s, Qt::UTC), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    *ctx.out << "time: " << answered << " (" << utc(answered) << " UTC)" << Qt::endl;
    // The answer is the clock the recorder keeps; one that took another
    // time stamps its recordings with it.
    if (answered == seconds)
        return CTL_OK;
    *ctx.err << "vantorctl: the recorder at " << ctx.args.at(0) << " kept the time " << answered << " ("
             << utc(answered) << " UTC), " << qint64(answered) - seconds << " s from the " << seconds << " ("
             << utc(seconds) << " UTC) sent" << Qt::endl;
    // The difference printed is signed: 1000 kept for 1060 sent reads "-60 s from the 1060".
    return CTL_REFUSED;
}

} // namespace

VANTORCTL_COMMAND(time, kUsage, "set the recorder's clock to SECONDS since 1970 (default: now)", runTime);
