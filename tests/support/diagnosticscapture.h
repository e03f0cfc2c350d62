// SPDX-License-Identifier: MIT
#pragma once

// Collects the libraries' diagnostic lines while it lives, and sends them
// back where they went before when it goes.

#include "peldiagnostics.h"

#include <QString>
#include <QStringList>

#include <sstream>

class DiagnosticsCapture
{
public:
    DiagnosticsCapture()
        : m_old(&PelDiagnostics::out())
        , m_wasEnabled(PelDiagnostics::enabled())
    {
        PelDiagnostics::setStream(m_text);
        PelDiagnostics::setEnabled(true);
    }
    ~DiagnosticsCapture()
    {
        PelDiagnostics::setStream(*m_old);
        PelDiagnostics::setEnabled(m_wasEnabled);
    }
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    QString text() const { return QString::fromStdString(m_text.str()); }
    QStringList lines() const { return text().split('\n', Qt::SkipEmptyParts); }

private:
    std::ostringstream m_text;
    std::ostream* m_old;
    bool m_wasEnabled;
};
