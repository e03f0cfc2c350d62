// SPDX-License-Identifier: MIT
#include "ctlwavrun.h"

#include <QtGlobal>

#include <csignal>

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onSignal(int)
{
    interrupted = 1;
}

} // namespace

CtlInterrupt::CtlInterrupt(std::function<void()> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt))
{
    interrupted = 0;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // A closed terminal or a dropped ssh session ends the run as Ctrl-C
    // does: files closed, the summary written.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (interrupted && !m_fired) {
            m_fired = true;
            m_onInterrupt();
        }
    });
    m_poll.start();
}

CtlInterrupt::~CtlInterrupt()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
}

bool CtlInterrupt::requested()
{
    return interrupted != 0;
}

QDateTime ctlParseUtc(const QString& text)
{
    QString t = text.trimmed();
    t.replace(' ', 'T');
    if (t.endsWith('Z'))
        t.chop(1);
    // Date and time apart: a local-time parse would reject or shift the
    // hour that daylight saving skips.
    const int at = t.indexOf('T');
    // The separator is required: a date alone gives an invalid result, not midnight.
    if (at < 0)
        return QDateTime();
    const QDate date = QDate::fromString(t.left(at), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(t.mid(at + 1), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}
