// SPDX-License-Identifier: MIT
#include "pelqtdiagnostics.h"

const QLoggingCategory& PelQtDiagnostics::ftp()
{
    static const QLoggingCategory category("vantor.ftp");
    return category;
}

const QLoggingCategory& PelQtDiagnostics::discovery()
{
    static const QLoggingCategory category("vantor.discovery");
    return category;
}

const QLoggingCategory& PelQtDiagnostics::wav()
{
    static const QLoggingCategory category("vantor.wav");
    return category;
}

const QLoggingCategory& PelQtDiagnostics::control()
{
    static const QLoggingCategory category("vantor.control");
    return category;
}
