// SPDX-License-Identifier: MIT
#pragma once

#include "peldiagnostics.h"
#include "pelqtcommonexport.h"

#include <QLoggingCategory>

// The Qt classes' diagnostic lines go to the Qt log, one category per area
// ("vantor.ftp", "vantor.discovery", "vantor.wav", "vantor.control"), and
// only while the libraries' one switch (PelDiagnostics) is on: a program
// that turns it off hears nothing from any library, and a logging rule can
// still quiet one area alone.
class PELQTCOMMON_EXPORT PelQtDiagnostics
{
public:
    static const QLoggingCategory& ftp();
    static const QLoggingCategory& discovery();
    static const QLoggingCategory& wav();
    static const QLoggingCategory& control();
};

// pelCDebug(ftp) << ...: a debug line of one area. Nothing after it is
// evaluated while the switch is off or the area's debug lines are muted,
// so a silent run builds no text.
#define pelCDebug(area)                                                                                                \
    for (bool pelDiagnosticsOn = PelDiagnostics::enabled(); pelDiagnosticsOn; pelDiagnosticsOn = false)                \
    qCDebug(PelQtDiagnostics::area)
