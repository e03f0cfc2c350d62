// SPDX-License-Identifier: MIT
#include "ctlsession.h"

#include "nevsettimecmd.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTimer>

// Makes a recorder's signal-driven command channel usable as plain blocking calls. open() checks
// the address and connects; after that each request clears m_done, connects a temporary slot for
// its answer, sends, and runs a local event loop in waitFor(). The slot stores the answer and
// calls answered(), which sets m_done and ends the loop through m_loop. Failures pass through
// fail(), which prints them and keeps the first exit code. Requests share m_done and m_loop, so
// only one may be under way at a time.
CtlSession::CtlSession(CtlContext& ctx)
    : m_ctx(ctx)
{
    // The same time-out bounds the connect and, separately, the wait for each answer, so a
    // subcommand with one request can take about twice this value.
    m_ctl.setConnectTimeoutMs(ctx.timeoutMs);
    connect(&m_ctl, &NevCommandController::error, this, [this](NevControlError err) {
        if (err == CTRL_ERR_COMMAND_TOO_LARGE)
            fail(CTL_REFUSED,
                QStringLiteral("the command is too large to send (the frame holds at most %1 bytes)")
                    .arg(NevCommandController::FrameBufferSize));
        else
            fail(CTL_UNREACHABLE, QStringLiteral("not connected to %1").arg(m_address));
    });
}

// Writes *addr only on success; a refused text leaves it untouched. The pattern settles the form
// and QHostAddress the range: a part of 300 passes the pattern and is refused by setAddress.
bool CtlSession::parseAddress(const QString& text, PelIpAddr* addr, QString* why)
{
    // Decimal parts only: a leading zero would make the system's parser
    // read the part as octal, 010 as 8.
    static const QRegularExpression dotted(QStringLiteral("^(0|[1-9]\\d{0,2})(\\.(0|[1-9]\\d{0,2})){3}$"));
    QHostAddress host;
    if (!dotted.match(text).hasMatch() || !host.setAddress(text) || host.protocol() != QAbstractSocket::IPv4Protocol) {
        if (why) {
            *why = QStringLiteral("not an IPv4 address: %1").arg(text);
            // The hint is added only for four groups of digits, where the numbers themselves are
            // at fault. A host name or an address of three parts gets the plain message.
            if (QRegularExpression(QStringLiteral("^\\d+(\\.\\d+){3}$")).match(text).hasMatch())
                *why += QStringLiteral(" (four decimal numbers from 0 to 255, without leading zeros)");
        }
        return false;
    }
    // Connecting to either would reach this computer or nobody.
    if (host.toIPv4Address() == 0 || host.toIPv4Address() == 0xFFFFFFFFu) {
        if (why)
            *why = QStringLiteral("%1 cannot be a recorder's address").arg(text);
        return false;
    }
    *addr = PelIpAddr(host.toIPv4Address());
    return true;
}

// The first failure decides the exit code, since it is normally the cause of those after it; later
// ones are still printed.
void CtlSession::fail(int code, const QString& text)
{
    if (m_exit == CTL_OK)
        m_exit = code;
    *m_ctx.err << "vantorctl: " << text << Qt::endl;
}

bool CtlSession::open(const QString& address)
{
    PelIpAddr addr;
    QString why;
    if (!parseAddress(address, &addr, &why)) {
        fail(CTL_USAGE, why);
        return false;
    }
    // Kept only once the text has passed the check, because the later messages quote it.
    m_address = address;
    m_ctl.setIpAddr(addr);

    // The controller's own line about a failed connect is a diagnostic,
    // shown with --verbose only; the reason is in the message below.
    if (!m_ctl.connectToCncPort()) {
        fail(CTL_UNREACHABLE,
            QStringLiteral("cannot reach a recorder at %1 port %2: %3")
                .arg(address)
                .arg(NevCommandController::CncPort)
                .arg(m_ctl.socketErrorString()));
        return false;
    }
    return true;
}

bool CtlSession::send(NevControlMsgPayload& payload)
{
    if (m_ctl.sendCommand(payload))
        return true;
    // The error signal has said why, unless the socket itself refused.
    if (m_exit == CTL_OK)
        fail(CTL_UNREACHABLE, QStringLiteral("the command could not be written to %1").arg(m_address));
    return false;
}

// An answer can arrive while send() is still running, before waitFor() has made its loop. m_loop
// is null then, and m_done alone records the answer.
void CtlSession::answered()
{
    m_done = true;
    if (m_loop)
        m_loop->quit();
}

bool CtlSession::waitFor(const char* what)
{
    // An answer already recorded needs no loop; starting one would wait for a quit() that has
    // already gone by.
    if (!m_done) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A closed connection ends the wait at once instead of letting the time-out run down.
        connect(&m_ctl, &NevCommandController::connectionClosed, &loop, &QEventLoop::quit);
        timer.start(m_ctx.timeoutMs);
        m_loop = &loop;
        loop.exec();
        // The loop lives on this stack frame, so the pointer must be cleared before the frame is
        // left.
        m_loop = nullptr;
    }
    // What counts is whether an answer was recorded, not which of the three events ended the loop.
    if (m_done)
        return true;
    if (!m_ctl.isConnected())
        fail(CTL_UNREACHABLE,
            QStringLiteral("the recorder at %1 closed the connection before answering the %2").arg(m_address, what));
    else
        fail(CTL_UNREACHABLE,
            QStringLiteral("no answer to the %1 from %2 within %3 ms").arg(what, m_address).arg(m_ctx.timeoutMs));
    return false;
}

std::shared_ptr<const NevEnquireCmd> CtlSession::enquire()
{
    std::shared_ptr<const NevEnquireCmd> answer;
    // Cleared before sending: a true left by an earlier request would make waitFor() return at
    // once with no answer stored.
    m_done = false;
    auto c = connect(&m_ctl, &NevCommandController::enquireResponse, this, [&](std::shared_ptr<const NevEnquireCmd> r) {
        answer = r;
        answered();
    });
    NevEnquireCmd cmd;
    const bool ok = send(cmd) && waitFor("enquiry");
    // The slot refers to a local variable of this call, so it must be disconnected on success and
    // failure alike before returning.
    disconnect(c);
    return ok ? answer : nullptr;
}

std::shared_ptr<const NevJobSetupCmd> CtlSession::jobSetup(const JobSettingsMap& settings)
{
    std::shared_ptr<const NevJobSetupCmd> answer;
    m_done = false;
    auto c =
        connect(&m_ctl, &NevCommandController::jobSetupResponse, this, [&](std::shared_ptr<const NevJobSetupCmd> r) {
            answer = r;
            answered();
        });
    NevJobSetupCmd cmd(settings, JOB_SETUP_TAG_BASED);
    const bool ok = send(cmd) && waitFor("job setup");
    disconnect(c);
    // When ok is true, answer is set, because the slot stores it before calling answered(); that
    // makes the dereference valid. An answer of the error type, or of any type but tag-based, ends
    // in CTL_REFUSED and a null result.
    if (ok && answer->type() == JOB_SETUP_ERROR) {
        fail(CTL_REFUSED, QStringLiteral("the recorder at %1 rejected the job setup").arg(m_address));
        return nullptr;
    }
    if (ok && answer->type() != JOB_SETUP_TAG_BASED) {
        fail(CTL_REFUSED,
            QStringLiteral("the recorder at %1 answered with a setup of type %2, which is not tag-based")
                .arg(m_address)
                .arg(int(answer->type())));
        return nullptr;
    }
    return ok ? answer : nullptr;
}

bool CtlSession::setTime(int seconds, int* answeredTime)
{
    m_done = false;
    // Set time has no signal of its own; its raw response still passes by.
    auto c = connect(&m_ctl, &NevCommandController::responseReceived, this, [&](NevControlMessage* m) {
        // This signal carries other responses too. One with a different payload fails the cast and
        // leaves the wait running, and *answeredTime is written only for a matching one.
        if (auto* t = dynamic_cast<NevSetTimeCmd*>(m->payload())) {
            *answeredTime = t->time();
            answered();
        }
    });
    NevSetTimeCmd cmd(seconds);
    const bool ok = send(cmd) && waitFor("set time command");
    disconnect(c);
    return ok;
}
