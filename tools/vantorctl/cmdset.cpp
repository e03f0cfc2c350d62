// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlsession.h"
#include "ctltags.h"

#include "nevcontrolmessage.h"
#include "nevjobsetupcmd.h"
#include "nevsettingscomparison.h"

namespace {

const char* const kUsage = "ADDRESS NAME=VALUE...";

int runSet(CtlContext& ctx)
{
    if (!ctlArgCount(ctx, "set", kUsage, 2, -1))
        return CTL_USAGE;
    PelIpAddr addr;
    QString why;
    if (!CtlSession::parseAddress(ctx.args.at(0), &addr, &why)) {
        *ctx.err << "vantorctl: " << why << Qt::endl;
        return CTL_USAGE;
    }
    JobSettingsMap settings;
    for (const QString& assignment : ctx.args.mid(1)) {
        QString error;
        if (!CtlTags::parseAssignment(assignment, &settings, &error)) {
            *ctx.err << "vantorctl: " << error << Qt::endl;
            return CTL_USAGE;
        }
    }
    // Say so before connecting: the recorder need not be bothered with a
    // setup that cannot be sent.
    NevJobSetupCmd setup(settings, JOB_SETUP_TAG_BASED);
    const size_t frame = NevControlMessage(&setup).frameSize();
    if (frame > NevCommandController::FrameBufferSize) {
        *ctx.err << "vantorctl: the job setup is too large: " << frame << " bytes, at most "
                 << NevCommandController::FrameBufferSize << " fit one command" << Qt::endl;
        return CTL_REFUSED;
    }

    CtlSession session(ctx);
    if (!session.open(ctx.args.at(0)))
        return session.exitCode();
    auto answer = session.jobSetup(settings);
    if (!answer)
        return session.exitCode();
    CtlTags::print(answer->jobSetup(), *ctx.out);
    // A recorder stores what it can and answers with that: a script that
    // goes on after "set" must not go on with a recorder set otherwise.
    const NevSettingsComparison comparison(settings, answer->jobSetup());
    if (comparison.allKept())
        return CTL_OK;
    for (const NevSettingsComparison::Setting& s : comparison.differing())
        *ctx.err << "vantorctl: " << QString::fromStdString(NevSettingsComparison::describe(s)) << Qt::endl;
    *ctx.err << "vantorctl: the recorder at " << ctx.args.at(0) << " did not keep " << comparison.differing().size()
             << " of " << settings.size() << " setting(s) as sent" << Qt::endl;
    return CTL_REFUSED;
}

} // namespace

VANTORCTL_COMMAND(set, kUsage, "send a job setup with these settings and print what the recorder answers", runSet);
