/*
 * Sends the NAME=VALUE arguments to a recorder as one job setup and prints the settings it answers
 * with. The address, the assignments and the size of the resulting frame are checked before the
 * session opens, so a mistake in them ends the run without a connection.
 */
#include "ctlargs.h"
#include "ctlsession.h"
#include "ctltags.h"

#include "nevcontrolmessage.h"
#include "nevjobsetupcmd.h"

namespace {

const char* const kUsage = "ADDRESS NAME=VALUE...";

int runSet(CtlContext& ctx)
{
    // At least the address and one assignment; -1 stands for no upper limit.
    if (!ctlArgCount(ctx, "set", kUsage, 2, -1))
        return CTL_USAGE;
    PelIpAddr addr;
    QString why;
    if (!CtlSession::parseAddress(ctx.args.at(0), &addr, &why)) {
        *ctx.err << "vantorctl: " << why << Qt::endl;
        return CTL_USAGE;
    }
    JobSettingsMap settings;
    // The assignments gather in one map, and the first bad one ends the command, so no part of a
    // setup is sent.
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
    // This message is built to be measured; the session is given the settings map. A frame of
    // exactly FrameBufferSize bytes passes.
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
    return CTL_OK;
}

} // namespace

VANTORCTL_COMMAND(set, kUsage, "send a job setup with these settings and print what the recorder answers",
                  runSet);
