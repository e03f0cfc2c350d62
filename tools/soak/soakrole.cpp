// SPDX-License-Identifier: MIT
#include "soakrole.h"

#include <QCoreApplication>

#include <cstdio>

SoakRole::SoakRole(const char* name, const SoakOptions& options)
    : m_name(name)
    , m_options(options)
    , m_rng(options.seed)
{
    m_clock.start();
}

QHostAddress SoakRole::fleetAddress(int n)
{
    quint32 a = QHostAddress(qEnvironmentVariable("VANTOR_FLEET_BASE", QStringLiteral("10.77.1.1"))).toIPv4Address();
    for (int i = 0;; ++a) {
        const quint32 last = a & 0xff;
        if (last == 0 || last == 255)
            continue;
        if (i++ == n)
            return QHostAddress(a);
    }
}

void SoakRole::say(const QString& text) const
{
    const qint64 s = m_clock.elapsed() / 1000;
    std::printf("%-6s %3lld:%02lld  %s\n", m_name, s / 60, s % 60, qPrintable(text));
    std::fflush(stdout);
}

void SoakRole::fail(const QString& text)
{
    // The first verdict stands: exit() only asks the event loop to end, so code may still run
    // after it and report again.
    if (m_failed || m_finished)
        return;
    m_failed = true;
    const qint64 s = m_clock.elapsed() / 1000;
    std::printf("FAIL %s at %lld:%02lld: %s\n", m_name, s / 60, s % 60, qPrintable(text));
    std::fflush(stdout);
    QCoreApplication::exit(1);
}

void SoakRole::finish()
{
    if (m_failed || m_finished)
        return;
    m_finished = true;
    QCoreApplication::exit(0);
}
