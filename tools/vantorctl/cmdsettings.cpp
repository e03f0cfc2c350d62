// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlsession.h"
#include "ctltags.h"
#include "pelqtpeertext.h"

#include <QJsonDocument>

namespace {

const char* const kUsage = "ADDRESS [--json]";

int runSettings(CtlContext& ctx)
{
    const bool json = ctx.args.removeAll(QStringLiteral("--json")) > 0;
    if (!ctlArgCount(ctx, "settings", kUsage, 1, 1))
        return CTL_USAGE;
    CtlSession session(ctx);
    if (!session.open(ctx.args.at(0)))
        return session.exitCode();
    // A setup with no tags changes nothing and is answered with the
    // recorder's settings as they stand.
    auto answer = session.jobSetup(JobSettingsMap());
    if (!answer)
        return session.exitCode();
    if (json)
        *ctx.out << PelQtPeerText::json(QJsonDocument(CtlTags::toJson(answer->jobSetup()))) << Qt::endl;
    else
        CtlTags::print(answer->jobSetup(), *ctx.out);
    return CTL_OK;
}

} // namespace

VANTORCTL_COMMAND(settings, kUsage,
    "print the recorder's job settings: key, name and value (with --json one JSON object, name to value)", runSettings);
