// SPDX-License-Identifier: MIT
#include "buildinfo.h"
#include "mainwindow.h"
#include "nevdiagnostics.h"
#include "pelfleetlister.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Chooses between a command-line run and the window, and turns the outcome into the process's exit
// status. main looks at the raw arguments before any application object exists, since a process
// may hold only one: runHeadless builds a QCoreApplication, runWindow a QApplication. The headless
// path drops Qt's window options, parses the rest, and either prints a text or runs a
// PelFleetLister in the event loop until it has finished, then writes the list. Both paths report
// bad arguments through usageError.
const char* const kUsage = "Usage: Vantor [--list | --status] [--wait SECONDS] [TARGET...] | --help | --version\n"
                           "\n"
                           "Finds the recorders, hubs and links on every local network and lists them.\n"
                           "Without options the finder opens its window.\n"
                           "\n"
                           "Options:\n"
                           "  --list            print the devices that answer as comma-separated text, no window\n"
                           "  --status          like --list, with one more column: the port check's status:\n"
                           "                    ok, unreachable, other subnet (unreachable, and its address is\n"
                           "                    outside the subnet of the interface its reply came in on),\n"
                           "                    no address, or unfinished (no answer before the wait was over)\n"
                           "  --wait SECONDS    the longest --list or --status runs (default 3), answers and\n"
                           "                    checks included; the list ends sooner, once no new device has\n"
                           "                    answered for 0.3 s after the last enquiry (longer on a slow\n"
                           "                    link) and every check has answered\n"
                           "  -h, --help        show this text\n"
                           "  -v, --version     show the version\n"
                           "\n"
                           "TARGET is an address (10.90.0.10) or a network of at most 65,536 addresses\n"
                           "(10.90.0.0/24) that is also sent the enquiry directly, for devices behind a\n"
                           "router that no broadcast reaches.\n"
                           "\n"
                           "Qt's own options (such as -platform offscreen) are accepted and have no effect\n"
                           "without the window. With --list and --status, standard output holds the list\n"
                           "only; diagnostic lines go to standard error, among them a line for each serial\n"
                           "number or MAC address that answers from more than one place (the list keeps the\n"
                           "address a MAC answered from first).\n"
                           "\n"
                           "Exit status:\n"
                           "  0  the window closed normally; or --list or --status listed at least one device\n"
                           "  1  --list or --status: no device answered\n"
                           "  2  bad usage\n"
                           "  3  --list or --status: the list could not be written to standard output\n";

// Qt's own window options, taken by QApplication; the second list takes a
// value.
const char* const kQtFlags[] = {"-reverse", "-nograb", "-dograb", "-widgetcount", nullptr};
const char* const kQtValued[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-style",
    "-stylesheet", "-qwindowgeometry", "-geometry", "-qwindowtitle", "-title", "-qwindowicon", "-display", "-name",
    "-session", "-qmljsdebugger", nullptr};

// The whole argument must match, case included. No length is passed, so a list has to end with
// nullptr or the loop runs past it.
bool inList(const char* const* list, const char* arg)
{
    for (; *list; ++list) {
        if (std::strcmp(*list, arg) == 0)
            return true;
    }
    return false;
}

// The window opens only when every argument is one of Qt's window options;
// anything else goes to the command-line path, which runs without a
// display and explains what it does not understand.
bool wantsHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (inList(kQtFlags, argv[i]))
            continue;
        // The value is skipped unseen, whatever it looks like. With "-style fusion", i moves from
        // 1 to 2 and the loop ends, so the window opens. A lone "-style" has no value to skip and
        // falls through to the headless path, which reports it.
        if (inList(kQtValued, argv[i]) && i + 1 < argc) {
            ++i;
            continue;
        }
        return true;
    }
    // Reached with no arguments at all too, so a plain start opens the window.
    return false;
}

// The arguments without Qt's window options: they mean nothing without a
// window, and a script may pass them to every run of the finder.
QStringList withoutWindowOptions(const QStringList& args)
{
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        // Held in a named variable because the pointers from constData() below are valid only
        // while the array lives.
        const QByteArray arg = args.at(i).toLocal8Bit();
        // Index 0 is the program name; it is kept whatever it is called, because
        // QCommandLineParser::parse() skips the first element.
        if (i > 0 && inList(kQtFlags, arg.constData()))
            continue;
        if (i > 0 && inList(kQtValued, arg.constData()) && i + 1 < args.size()) {
            ++i;
            continue;
        }
        // An option whose value is missing stays in the list, so that the parser rejects it by
        // name instead of it vanishing silently.
        rest << args.at(i);
    }
    return rest;
}

// The first argument that names the unknown option, as the user typed it.
QString typedOption(const QStringList& args, const QString& name)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // What follows "--" is positional, so it cannot be the option the parser complained about.
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        QString bare = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        // Cuts off an attached value: "--foo=1" is first "foo=1", then "foo". Without "=", indexOf
        // gives -1, and left(-1) returns the whole string.
        bare = bare.left(bare.indexOf(QLatin1Char('=')));
        if (bare == name)
            return arg;
    }
    // No argument matched, so the message shows the parser's bare name, without dashes.
    return name;
}

// Returns the exit status for bad usage, so that a caller can report and leave in one statement.
int usageError(const QString& message)
{
    std::fprintf(stderr, "Vantor: %s\nTry 'Vantor --help' for more information.\n", qPrintable(message));
    return 2;
}

int runHeadless(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION_TEXT));

    QCommandLineParser parser;
    // Makes "-list" mean "--list"; by default the parser would read it as the short options l, i,
    // s and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption list(QStringLiteral("list"));
    const QCommandLineOption status(QStringLiteral("status"));
    // The default is returned by value() but does not count for isSet(), so a --wait the user
    // typed can still be told from the default.
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList {QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({list, status, wait, help, version});
    const QStringList args = withoutWindowOptions(app.arguments());
    // parse() only reports failure, where process() would print its own message and exit; that
    // leaves wording and exit status to usageError.
    if (!parser.parse(args)) {
        if (!parser.unknownOptionNames().isEmpty())
            return usageError(
                QStringLiteral("Unknown option '%1'.").arg(typedOption(args, parser.unknownOptionNames().first())));
        return usageError(parser.errorText());
    }
    // Targets belong to a list; alone they are a slip.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(list) && !parser.isSet(status))
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // Help and version come before the checks on option combinations, so "--list --status --help"
    // still prints the help. If both are given, help wins.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Vantor %s\n", VANTOR_VERSION_TEXT);
        return 0;
    }
    if (!parser.isSet(list) && !parser.isSet(status))
        return usageError(
            parser.isSet(wait) ? QStringLiteral("--wait needs --list or --status") : QStringLiteral("nothing to do"));
    if (parser.isSet(list) && parser.isSet(status))
        return usageError(QStringLiteral("--list and --status cannot be combined"));

    bool ok = false;
    const double seconds = parser.value(wait).toDouble(&ok);
    // Written so that "nan", which compares false with everything, fails too.
    if (!ok || !(seconds >= 0 && seconds <= 3600))
        return usageError(
            QStringLiteral("--wait needs a number of seconds from 0 to 3600, not '%1'").arg(parser.value(wait)));

    QVector<quint32> targets;
    QString targetError;
    if (!PelFleetLister::parseTargets(parser.positionalArguments(), &targets, &targetError))
        return usageError(targetError);

    const bool withStatus = parser.isSet(status);
    // Standard output is the list's: the protocol's own lines go aside.
    NevDiagnostics::setStream(std::cerr);
    PelFleetLister lister;
    // Connected before start(), so that no signal of the run is missed; finished is what ends
    // exec() below.
    QObject::connect(&lister, &PelFleetLister::finished, &app, &QCoreApplication::quit);
    QObject::connect(&lister, &PelFleetLister::duplicate, &app,
        [](const QString& sentence) { std::fprintf(stderr, "Vantor: %s\n", qPrintable(sentence)); });
    // Fractions of a second count: 2.5 becomes 2500 ms. The limit of 3600 checked above gives
    // 3,600,000, well within an int.
    lister.start(int(seconds * 1000), withStatus, targets);
    app.exec();

    const QByteArray text = (withStatus ? lister.csvWithStatus() : lister.csv()).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Output is buffered, so a full disk may show only at the flush; ferror also catches an fwrite
    // that failed earlier. This comes before the device count, so a failed write gives 3 even when
    // devices were found.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Vantor: the list could not be written: %s\n", std::strerror(errno));
        return 3;
    }
    return lister.tableModel().numDevices() > 0 ? 0 : 1;
}

int runWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication has taken its own options; anything left is not ours.
    const QStringList rest = app.arguments().mid(1);
    // Unlike the headless path, nothing is filtered here: QApplication removes the options it
    // recognises from the arguments.
    if (!rest.isEmpty()) {
        const QString& first = rest.first();
        return usageError(first.startsWith(QLatin1Char('-')) ? QStringLiteral("Unknown option '%1'.").arg(first)
                                                             : QStringLiteral("unexpected argument '%1'").arg(first));
    }
    // Where the window keeps the user's choices.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    // Both names must be set before MainWindow is built: its constructor reads the saved targets
    // through a default QSettings, which finds its storage by them.
    QCoreApplication::setApplicationName(QStringLiteral("Vantor"));
    MainWindow window;
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION_TEXT));

    QFile styleFile(QStringLiteral(":/stylesheet.qss"));
    // Without the style sheet the window still opens, in Qt's plain look.
    if (styleFile.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleFile.readAll();
        // Latin-1 up to the first zero byte, if there is one.
        app.setStyleSheet(QString::fromLatin1(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size())))));
    }

    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Registers resources that a linker may otherwise drop from a static library. The macro cannot
    // be used inside a namespace, so it belongs here and not in the functions above.
    Q_INIT_RESOURCE(pelqtcommon);
    if (wantsHeadless(argc, argv))
        return runHeadless(argc, argv);
    return runWindow(argc, argv);
}
