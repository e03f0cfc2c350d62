// SPDX-License-Identifier: MIT
// vantorctl: talks to recorders from the command line.
//   vantorctl [--timeout MS] [--verbose] COMMAND ARGS...

#include "ctlcommand.h"
#include "ctljson.h"
#include "ctltags.h"

#include "nevdiagnostics.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>

namespace {

// The text goes to whichever stream the caller passes: main sends it to standard output when help
// was asked for and to standard error when no command was given.
void printHelp(QTextStream& out)
{
    out << "Usage: vantorctl [OPTIONS] COMMAND ARGS...\n"
           "\n"
           "Talks to recorders and hubs on the network. ADDRESS is a recorder's IPv4\n"
           "address in dotted form.\n"
           "\n"
           "Commands:\n";
    // Usage lines differ too much in length for one column: each command
    // gets its usage line, then its summary wrapped below it.
    for (const CtlCommand& c : CtlCommandTable::all()) {
        // Both places are filled in one call, and trimmed() drops the space that a command with an
        // empty usage would leave at the end.
        out << "  " << QStringLiteral("%1 %2").arg(c.name, c.usage).trimmed() << "\n";
        QString line = QStringLiteral("      ");
        for (const QString& word : QString::fromUtf8(c.summary).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A line may reach 78 characters, indent included: at 70, a word of 7 still fits (70 +
            // 1 + 7), while one of 8 starts a new line. The second test keeps a word too long for
            // any line from pushing out a blank line first.
            if (line.size() + 1 + word.size() > 78 && line.trimmed().size() > 0) {
                out << line << "\n";
                line = QStringLiteral("      ");
            }
            line += (line.trimmed().isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        out << line << "\n";
    }
    out << "\n"
           "Options:\n"
           "  --timeout MS   wait this long to connect (commands, stream, log, files) and for\n"
           "                 each answer (default 5000)\n"
           "  --verbose      also print the protocol's diagnostic lines\n"
           "  --help         this text; COMMAND --help shows one command\n"
           "  --version      the client's version\n"
           "\n"
           "Job settings for set (NAME=VALUE), with their keys:\n";
    // The settings and JSON sections are fetched from CtlTags and CtlJson rather than spelled out
    // here, so each module describes its own names.
    for (const QString& line : CtlTags::helpLines())
        out << line << "\n";
    out << "\n"
           "JSON output (--json), the fields of each command's objects:\n";
    for (const QString& line : CtlJson::helpLines())
        out << line << "\n";
    // Scripts depend on these numbers. main itself only ends with CTL_OK or CTL_USAGE; any other
    // status is what the command's run() returned.
    out << "\n"
           "Exit status, the same for every command:\n"
           "  0  everything asked for was done\n"
           "  1  bad command line: unknown command, option, tag name or value\n"
           "  2  unreachable, silent or no data: a recorder, hub, unit or member that\n"
           "     does not answer, a stream that cannot be opened or sends nothing, a\n"
           "     settings page that cannot be read or is not a settings document\n"
           "  3  refused or incomplete: a command, setting or stream the recorder refused,\n"
           "     a setting or time it kept otherwise than sent, a member that dropped out\n"
           "     or is of another device type, a hub channel without a usable serial, a\n"
           "     setup too large to send\n"
           "  4  a file or folder cannot be read or written\n"
           "  5  stopped by Ctrl-C before the work was done\n"
           "When several apply, the highest. Commands that work on several recorders,\n"
           "channels or files end with one line for each, naming its outcome and the\n"
           "recorder's own reason. Results go to standard output, messages to standard\n"
           "error; text that comes from a recorder, hub or file is shown with its control\n"
           "characters and direction marks escaped (\\x1b, \\u202e) and bytes that are\n"
           "not UTF-8 replaced.\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // arguments() below needs the application object to exist, so it is built before anything
    // else.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // The context carries plain pointers to the two streams above, which live until main returns
    // and so outlast the command's run.
    CtlContext ctx;
    ctx.out = &out;
    ctx.err = &err;

    QStringList args = app.arguments().mid(1);
    // Only options ahead of the command are read here. The loop stops at the first word without a
    // leading "--", so in "--timeout 2000 NAME --json" the last word is left for the command.
    // Options act in the order given: a bad one before --help ends the program with a usage error.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help")) {
            printHelp(out);
            return CTL_OK;
        } else if (option == QLatin1String("--version")) {
            out << "vantorctl " << VANTOR_VERSION << Qt::endl;
            return CTL_OK;
        } else if (option == QLatin1String("--verbose")) {
            ctx.verbose = true;
        } else if (option == QLatin1String("--timeout") && args.isEmpty()) {
            // This case has to come before the one that takes the value, because takeFirst() must
            // not be called on an empty list.
            err << "vantorctl: --timeout needs a number of milliseconds" << Qt::endl;
            return CTL_USAGE;
        } else if (option == QLatin1String("--timeout")) {
            bool ok = false;
            // toInt() clears ok for text that is no number and for one too large for an int; zero
            // and negative numbers convert well and are turned away by the second half of the
            // test.
            ctx.timeoutMs = args.takeFirst().toInt(&ok);
            if (!ok || ctx.timeoutMs <= 0) {
                err << "vantorctl: --timeout takes a positive number of milliseconds" << Qt::endl;
                return CTL_USAGE;
            }
        } else {
            err << "vantorctl: unknown option " << option << " (try vantorctl --help)" << Qt::endl;
            return CTL_USAGE;
        }
    }
    if (args.isEmpty()) {
        printHelp(err);
        return CTL_USAGE;
    }
    // The word is caught before the table is searched, so a table entry called "help" would not be
    // reached.
    if (args.first() == QLatin1String("help")) {
        printHelp(out);
        return CTL_OK;
    }

    const QString name = args.takeFirst();
    const CtlCommand* command = CtlCommandTable::find(name);
    if (!command) {
        err << "vantorctl: unknown command \"" << name << "\" (try vantorctl --help)" << Qt::endl;
        return CTL_USAGE;
    }
    // Found anywhere after the command name, --help wins over the other arguments, and the command
    // does not run.
    if (args.contains(QLatin1String("--help"))) {
        out << "Usage: vantorctl " << QStringLiteral("%1 %2").arg(command->name, command->usage).trimmed() << "\n"
            << command->summary << Qt::endl;
        return CTL_OK;
    }

    // Our results go to standard output; the protocol's own lines only
    // when asked for, and then beside our messages, so that a script
    // reading the results never meets one.
    NevDiagnostics::setEnabled(ctx.verbose);
    NevDiagnostics::setStream(std::cerr);
    ctx.args = args;
    // The status is held back until both streams are flushed, so what the command left in their
    // buffers is out before the program ends.
    const int status = command->run(ctx);
    out.flush();
    err.flush();
    return status;
}
