#include "ctlargs.h"
#include "ctlsession.h"
#include "ctlwavrun.h"

#include "nevstreamcontroller.h"
#include "pelwavlogger.h"

#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kUsage = "ADDRESS --out DIR [--length SECONDS] [--prefix TEXT]";
const int kMaxPrefixBytes = 235;

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: log: " << why << "\n"
             << "vantorctl: usage: vantorctl log " << kUsage << Qt::endl;
    return CTL_USAGE;
}

int runLog(CtlContext& ctx)
{
    QString address, outDir, prefix = QStringLiteral("WAV");
    int seconds = 60;
    QStringList args = ctx.args;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--out") || a == QLatin1String("--length") || a == QLatin1String("--prefix")) {
            if (args.isEmpty())
                return usage(ctx, a + " needs a value");
            const QString v = args.takeFirst();
            if (a == QLatin1String("--out")) {
                outDir = v;
            } else if (a == QLatin1String("--prefix")) {
                prefix = v;
            } else {
                bool ok = false;
                seconds = v.toInt(&ok);
                if (!ok || seconds <= 0)
                    return usage(ctx, "--length takes a positive number of seconds");
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(ctx, "unknown option " + a);
        } else if (address.isEmpty()) {
            address = a;
        } else {
            return usage(ctx, "one ADDRESS only");
        }
    }
    PelIpAddr ip;
    QString why;
    if (address.isEmpty())
        return usage(ctx, "no ADDRESS");
    if (!CtlSession::parseAddress(address, &ip, &why))
        return usage(ctx, why);
    if (outDir.isEmpty())
        return usage(ctx, "--out DIR is needed");
    // The prefix becomes part of a file name inside DIR, nothing more.
    if (prefix.contains('/') || prefix.contains(QChar('\0')))
        return usage(ctx, "--prefix may not contain \"/\"");
    if (prefix.isEmpty())
        return usage(ctx, "--prefix may not be empty");
    // A file name holds at most 255 bytes; the date, time and ".wav" take 20.
    if (prefix.toUtf8().size() > kMaxPrefixBytes)
        return usage(ctx, QStringLiteral("--prefix is too long: at most %1 bytes").arg(kMaxPrefixBytes));
    const QFileInfo dir(outDir);
    if (!dir.isDir()) {
        *ctx.err << "vantorctl: log: the output folder " << outDir << " does not exist" << Qt::endl;
        return CTL_FILE;
    }

    CtlQuiet quiet(ctx.verbose);
    QTextStream& out = *ctx.out;
    QTextStream& err = *ctx.err;
    const bool tty = isatty(fileno(stdout));

    NevStreamController controller(PORT_STREAM);
    controller.setIpAddr(address);
    PelWavLogger logger(seconds, outDir, prefix);
    QObject::connect(&controller, &NevStreamController::eventHeader, &logger, &PelWavLogger::handleWavEventHdr);
    QObject::connect(&controller, &NevStreamController::streamData, &logger, &PelWavLogger::handleWavData);

    QEventLoop loop;
    bool done = false;
    int status = CTL_OK;
    QString lastStatus;
    bool lineOpen = false;
    auto endLine = [&] {
        if (lineOpen)
            out << "\n";
        lineOpen = false;
    };
    // Stops feeding the logger first: after a failure it would report the
    // same failure for every record still arriving.
    auto finish = [&](int code) {
        if (done)
            return;
        done = true;
        status = code;
        QObject::disconnect(&controller, nullptr, &logger, nullptr);
        logger.stopLogging();
        if (controller.isStreaming())
            controller.stopStream();
        endLine();
        out.flush();
        loop.quit();
    };

    QObject::connect(&logger, &PelWavLogger::loggingStatusMsg, [&](QString msg) {
        if (msg == lastStatus)
            return;
        lastStatus = msg;
        if (tty) {
            out << "\r" << msg << "\033[K";
            lineOpen = true;
        } else {
            out << msg << "\n";
        }
        out.flush();
    });
    QObject::connect(&logger, &PelWavLogger::loggingFailed, [&](QString msg) {
        endLine();
        err << "vantorctl: log: " << msg << Qt::endl;
        finish(CTL_FILE);
    });
    QObject::connect(&controller, &NevStreamController::streamStatus, [&](QString text) {
        endLine();
        out << text << Qt::endl;
    });
    QObject::connect(&controller, &NevStreamController::error, [&](QString text) {
        endLine();
        err << "vantorctl: log: " << address << ": " << text << Qt::endl;
        finish(CTL_UNREACHABLE);
    });
    // Every notification ends the stream; only "no error" is a clean end.
    QObject::connect(&controller, &NevStreamController::streamNotify,
                     [&](std::shared_ptr<NevStreamNotifyPayload> n) {
                         finish(n && n->errorCode() == 0 ? CTL_OK : CTL_REFUSED);
                     });
    CtlInterrupt interrupt([&] { finish(CTL_OK); });

    controller.startStream();
    if (!done)
        loop.exec();

    if (!logger.writer().outputFileName().empty())
        out << "Last file: " << QString::fromStdString(logger.writer().outputFileName()) << " ("
            << QString::fromStdString(secondsToLenStr(int(logger.writer().length()))) << ") in " << outDir
            << Qt::endl;
    return status;
}

} // namespace

VANTORCTL_COMMAND(log, kUsage,
                  "record a recorder's live stream into WAV files of at most SECONDS each (default 60); Ctrl-C stops",
                  runLog);
