// SPDX-License-Identifier: MIT
// recsim: plays a fleet of recorders on this machine's network namespace.
// See README.md.

#include "simconsole.h"
#include "simfleet.h"
#include "simservice.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to end 1 and the event loop reads from end 0. Global, because a signal
// handler receives nothing but the signal number.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where few functions are allowed. write() is one of them, while quitting
// Qt from here is not, so it only passes on a byte.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// INT, TERM and HUP end the event loop, so addresses are removed on the
// way out.
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    // Turns the byte into an ordinary event, where quit() may be called. A signal that comes
    // before app.exec() leaves its byte waiting and ends the loop soon after it starts.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    // A write to a connection or pipe closed by the other end then returns an error and does not
    // kill the process.
    signal(SIGPIPE, SIG_IGN);
}

// A thousand recorders hold a few thousand sockets.
void raiseFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Four decimal octets: QHostAddress would also take "010" as octal 8.
bool isDotted(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral(
        "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
    return dotted.match(text).hasMatch();
}

// Returns the exit code, so that callers can report and leave main in one statement.
int fail(const QString& message)
{
    fprintf(stderr, "recsim: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("recsim"));
    qSetMessagePattern(QStringLiteral("%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a fleet of recorders: answers discovery and the recorders' other services.\n"
                       "Prints \"ready\" on standard output once every service listens, then takes\n"
                       "line commands on standard input (README.md)."));
    parser.addHelpOption();
    const QCommandLineOption fleetOpt(
        QStringLiteral("fleet"), QStringLiteral("Fleet file (JSON)."), QStringLiteral("file"));
    const QCommandLineOption ifaceOpt(QStringLiteral("iface"),
        QStringLiteral("Interface that gets the recorders' addresses (none: use them as they are, e.g. 127.x)."),
        QStringLiteral("name"));
    const QCommandLineOption generateOpt(
        QStringLiteral("generate"), QStringLiteral("Add N generated recorders."), QStringLiteral("N"));
    const QCommandLineOption baseIpOpt(QStringLiteral("base-ip"),
        QStringLiteral("First generated address (default 10.77.1.1)."), QStringLiteral("address"),
        QStringLiteral("10.77.1.1"));
    const QCommandLineOption maskOpt(QStringLiteral("mask"),
        QStringLiteral("Mask of generated recorders (default 255.255.0.0)."), QStringLiteral("mask"),
        QStringLiteral("255.255.0.0"));
    const QCommandLineOption gatewayOpt(QStringLiteral("gateway"),
        QStringLiteral("Gateway and DNS server of generated recorders."), QStringLiteral("address"),
        QStringLiteral("0.0.0.0"));
    const QCommandLineOption firstSerialOpt(QStringLiteral("first-serial"),
        QStringLiteral("First generated serial (default 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption typeOpt(QStringLiteral("type"),
        QStringLiteral("Type of generated recorders (default: a mix)."), QStringLiteral("type"));
    const QCommandLineOption modeOpt(QStringLiteral("mode"), QStringLiteral("static, dhcp or mixed (default static)."),
        QStringLiteral("mode"), QStringLiteral("static"));
    const QCommandLineOption setOpt(QStringLiteral("set"),
        QStringLiteral("Service key for every generated recorder (repeatable)."), QStringLiteral("key=value"));
    const QCommandLineOption servicesOpt(QStringLiteral("services"),
        QStringLiteral("Comma-separated services to run (default all)."), QStringLiteral("list"));
    const QCommandLineOption listServicesOpt(
        QStringLiteral("list-services"), QStringLiteral("Print the services and exit."));
    const QCommandLineOption printFleetOpt(
        QStringLiteral("print-fleet"), QStringLiteral("Print the fleet as JSON and exit."));
    const QCommandLineOption eofOpt(QStringLiteral("exit-on-eof"), QStringLiteral("Quit when standard input closes."));
    parser.addOptions({fleetOpt, ifaceOpt, generateOpt, baseIpOpt, maskOpt, gatewayOpt, firstSerialOpt, typeOpt,
        modeOpt, setOpt, servicesOpt, listServicesOpt, printFleetOpt, eofOpt});
    parser.process(app);

    if (parser.isSet(listServicesOpt)) {
        for (const QString& name : SimServiceRegistry::names())
            printf("%s\n", qPrintable(name));
        return 0;
    }

    SimFleet fleet;
    QString error;
    if (parser.isSet(fleetOpt) && parser.value(fleetOpt).isEmpty())
        return fail(QStringLiteral("--fleet needs a file name"));
    if (parser.isSet(fleetOpt) && !fleet.loadFile(parser.value(fleetOpt), &error))
        return fail(error);
    // Silently ignoring them would leave a typo in a script unnoticed.
    if (!parser.isSet(generateOpt)) {
        for (const QCommandLineOption* o :
            {&firstSerialOpt, &baseIpOpt, &maskOpt, &gatewayOpt, &typeOpt, &modeOpt, &setOpt}) {
            if (parser.isSet(*o))
                return fail(QStringLiteral("--%1 only goes with --generate").arg(o->names().first()));
        }
    }
    if (parser.isSet(generateOpt)) {
        SimFleet::Generation g;
        bool ok = false;
        g.count = parser.value(generateOpt).toInt(&ok);
        if (!ok || g.count < 0)
            return fail(QStringLiteral("--generate takes a count"));
        g.firstSerial = parser.value(firstSerialOpt).toInt(&ok);
        if (!ok || g.firstSerial < 0)
            return fail(QStringLiteral("--first-serial takes a number"));
        if (!isDotted(parser.value(baseIpOpt)) || !isDotted(parser.value(maskOpt)) ||
            !isDotted(parser.value(gatewayOpt)) || !SimFleet::parseIp(parser.value(baseIpOpt), &g.baseIp) ||
            !SimFleet::parseIp(parser.value(maskOpt), &g.mask) ||
            !SimFleet::parseIp(parser.value(gatewayOpt), &g.gateway))
            return fail(
                QStringLiteral("--base-ip, --mask and --gateway take IPv4 addresses, four decimal numbers 0 to 255"));
        // Ones, then zeros: the zeros below them are one block.
        const uint32_t hostBits = ~g.mask;
        if (g.mask == 0 || (hostBits & (hostBits + 1)) != 0)
            return fail(QStringLiteral("--mask %1 is not a subnet mask").arg(parser.value(maskOpt)));
        if (parser.isSet(typeOpt)) {
            g.type = parser.value(typeOpt).toInt(&ok);
            if (!ok || g.type < 0 || g.type > 255)
                return fail(QStringLiteral("--type takes a device type number"));
        }
        g.mode = parser.value(modeOpt);
        if (g.mode != QLatin1String("static") && g.mode != QLatin1String("dhcp") && g.mode != QLatin1String("mixed"))
            return fail(QStringLiteral("--mode is static, dhcp or mixed"));
        for (const QString& pair : parser.values(setOpt)) {
            const int eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return fail(QStringLiteral("--set takes key=value"));
            static const QStringList generated {"serial", "type", "ip", "mask", "gateway", "dns", "mode"};
            if (generated.contains(pair.left(eq)))
                return fail(QStringLiteral("--set cannot give \"%1\": the generator sets it (see --first-serial, "
                                           "--type, --base-ip, --mask, --gateway and --mode)")
                                .arg(pair.left(eq)));
            const QString text = pair.mid(eq + 1);
            const QJsonDocument parsed = QJsonDocument::fromJson("[" + text.toUtf8() + "]");
            g.extra.insert(pair.left(eq),
                parsed.isArray() && parsed.array().size() == 1 ? parsed.array().at(0) : QJsonValue(text));
        }
        if (!fleet.generate(g, &error))
            return fail(error);
    }
    if (parser.isSet(printFleetOpt)) {
        printf("%s", QJsonDocument(fleet.toJson()).toJson().constData());
        return 0;
    }
    if (fleet.recorders().isEmpty())
        return fail(QStringLiteral("no recorders: give --fleet FILE and/or --generate N (--help)"));

    QStringList wanted = SimServiceRegistry::names();
    if (parser.isSet(servicesOpt)) {
        wanted = parser.value(servicesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (wanted.isEmpty())
            return fail(
                QStringLiteral("--services names no service (have: %1)").arg(SimServiceRegistry::names().join(", ")));
        for (const QString& name : wanted) {
            if (!SimServiceRegistry::names().contains(name))
                return fail(
                    QStringLiteral("no service \"%1\" (have: %2)").arg(name, SimServiceRegistry::names().join(", ")));
        }
    }

    raiseFileLimit();
    quitOnSignals(app);
    if (parser.isSet(ifaceOpt) && !fleet.addresses().open(parser.value(ifaceOpt), &error))
        return fail(error);
    if (!fleet.bringUp(&error))
        return fail(error);

    QList<SimService*> services;
    for (const auto& entry : SimServiceRegistry::entries()) {
        if (wanted.contains(entry.first))
            services.append(entry.second(fleet));
    }
    fleet.setServices(services);
    for (SimService* service : services) {
        if (!service->start(&error)) {
            qDeleteAll(services);
            return fail(error);
        }
    }

    SimConsole console(fleet, services, parser.isSet(eofOpt));
    QStringList names;
    for (const auto& entry : SimServiceRegistry::entries()) {
        if (wanted.contains(entry.first))
            names << entry.first;
    }
    SimConsole::say(QStringLiteral("ready %1 recorders; services %2")
                        .arg(fleet.recorders().size())
                        .arg(names.join(QLatin1Char(' '))));

    const int rc = app.exec();
    fleet.setServices({});
    qDeleteAll(services);
    fleet.addresses().releaseAll();
    return rc;
}
