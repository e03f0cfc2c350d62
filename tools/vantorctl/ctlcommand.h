// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

// What every subcommand is given: its arguments (after the command name),
// the global options and the two output streams.
struct CtlContext
{
    QStringList args;
    // Room for a first contact and one lost packet on a 600 ms round trip:
    // a connect whose request is lost is retried after 1 s, a lost command
    // after about three round trips.
    int timeoutMs = 5000;
    bool verbose = false;
    QTextStream* out = nullptr;
    QTextStream* err = nullptr;
};

// Exit status of the client, shared by every subcommand; when several
// apply, the highest.
enum CtlExit
{
    // Everything asked for was done.
    CTL_OK = 0,
    // Unknown command, option, tag name or value; wrong argument count.
    CTL_USAGE = 1,
    // Unreachable, silent or no data: nobody answers, a recorder, unit or
    // stream stays silent, a hub's page cannot be read or used.
    CTL_UNREACHABLE = 2,
    // Refused or incomplete: the recorder rejected a command, setting or
    // stream, a member dropped out or does not fit, or the command cannot
    // be sent at all.
    CTL_REFUSED = 3,
    // A file or folder cannot be read or written.
    CTL_FILE = 4,
    // Stopped by the user before the work was done.
    CTL_INTERRUPTED = 5,
};

struct CtlCommand
{
    const char* name;
    // Arguments after the name, as shown in the help: "ADDRESS [SECONDS]".
    const char* usage;
    // One line for the command list.
    const char* summary;
    int (*run)(CtlContext& ctx);
};

class CtlCommandTable
{
public:
    // Called from a static initialiser through VANTORCTL_COMMAND.
    static bool add(const CtlCommand& command);
    // Sorted by name.
    static std::vector<CtlCommand> all();
    static const CtlCommand* find(const QString& name);
};

// In cmd<name>.cpp:
//   static int runFoo(CtlContext& ctx) { ... }
//   VANTORCTL_COMMAND(foo, "ADDRESS", "what foo does", runFoo);
#define VANTORCTL_COMMAND(id, usage, summary, fn)                                                                      \
    static const bool vantorctlRegistered_##id = CtlCommandTable::add({#id, usage, summary, fn})
