// SPDX-License-Identifier: MIT
#pragma once

#include "ctlcommand.h"

#include <QFileInfo>
#include <QStringList>

#include <initializer_list>
#include <utility>

// Checks a subcommand's argument count and says so on the error stream.
inline bool ctlArgCount(CtlContext& ctx, const char* name, const char* usage, int min, int max)
{
    const int n = ctx.args.size();
    if (n >= min && (max < 0 || n <= max))
        return true;
    *ctx.err << "vantorctl: usage: vantorctl " << name << " " << usage << Qt::endl;
    return false;
}

// Splits a subcommand's arguments into the values of the options it takes
// ("--name VALUE", each value into its string; the last one counts) and the
// other arguments, in order. false with *why set for an option without its
// value, with an empty one (never taken as leaving the default) or one the
// subcommand does not take.
inline bool ctlOptions(
    QStringList args, std::initializer_list<std::pair<const char*, QString*>> options, QStringList* rest, QString* why)
{
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        QString* target = nullptr;
        for (const auto& option : options) {
            if (a == QLatin1String(option.first))
                target = option.second;
        }
        if (target) {
            if (args.isEmpty()) {
                *why = a + " needs a value";
                return false;
            }
            if (args.first().isEmpty()) {
                *why = a + " needs a value, not an empty one";
                return false;
            }
            *target = args.takeFirst();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = "unknown option " + a;
            return false;
        } else {
            *rest << a;
        }
    }
    return true;
}

// A --port value: 1 to 65535; an empty text leaves *port as it is.
inline bool ctlPort(const QString& text, quint16* port)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    const uint p = text.toUInt(&ok);
    if (!ok || p == 0 || p > 65535)
        return false;
    *port = quint16(p);
    return true;
}

// The folder a subcommand writes into; says so and gives false when it
// does not exist or cannot be written.
inline bool ctlWritableFolder(CtlContext& ctx, const char* name, const QString& dir)
{
    const QFileInfo info(dir);
    if (info.isDir() && info.isWritable())
        return true;
    *ctx.err << "vantorctl: " << name << ": the output folder " << dir << " does not exist or is not writable"
             << Qt::endl;
    return false;
}
