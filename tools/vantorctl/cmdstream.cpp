// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlsession.h"
#include "ctlwavrun.h"

#include "nevstreamcontroller.h"
#include "pellonghaullogger.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

namespace {

// Shows one recorder's live stream as text: a line for each event header, and a line each second
// with the samples and bytes received. The work is done in callbacks on local variables of
// runStream(), driven by the stream controller, a one-second timer and a retry timer. Until the
// stream has started, an error leads to another try with a growing pause, unless --once was given;
// after that, an error ends the command. Each way out passes through finish(), and the code after
// the event loop prints the totals and settles the exit code.
const char* const kUsage = "ADDRESS [--seconds N] [--once]";

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: stream: " << why << "\n"
             << "vantorctl: usage: vantorctl stream " << kUsage << Qt::endl;
    return CTL_USAGE;
}

QString plural(qint64 n, const char* one, const char* many)
{
    // Only 1 takes the singular: 0 gives "0 channels" and 1 gives "1 channel".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One line with what a consumer needs to know about the data that follows.
QString describe(const NevStreamEventHeaderPayload& h)
{
    QStringList parts;
    // The key and the setup may be missing, and words such as "no event key" then take their
    // place. A full line continues after the time like "seq 7, 1 channel, 48000 S/s, 24-bit
    // little-endian, serial 101".
    if (const auto key = h.eventKey()) {
        // The C locale and UTC keep the text the same whatever the language and time zone of the
        // computer.
        parts << QLocale::c().toString(
                     QDateTime::fromSecsSinceEpoch(key->timeStamp(), Qt::UTC), QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                QStringLiteral(" UTC");
        parts << QStringLiteral("seq %1").arg(key->seqNum());
    } else {
        parts << QStringLiteral("no event key");
    }
    parts << plural(h.numChannels(), "channel", "channels");
    const NevStreamSetupContainer setup = h.streamSetupChunk();
    if (const auto wav = setup.wavSetup()) {
        parts << QStringLiteral("%1 S/s").arg(wav->sampleRate());
        parts << QStringLiteral("%1-bit %2")
                     .arg(wav->bitDepth())
                     .arg(wav->isBigEndian() ? "big-endian" : "little-endian");
    } else if (const auto fft = setup.fftSetup()) {
        parts << QStringLiteral("FFT of %1 points at %2 S/s").arg(fft->numPoints()).arg(fft->sampleRate());
    } else {
        parts << QStringLiteral("no setup");
    }
    QStringList serials;
    for (const auto& d : h.deviceInfoChunks())
        serials << QString::number(d->serialNo());
    // The master's information is read only for an array. The other units are then listed beside
    // it, or "none" if there are none.
    if (h.isArray())
        parts << QStringLiteral("array master %1, units %2")
                     .arg(h.arrayMasterInfo()->serialNo())
                     .arg(serials.isEmpty() ? QStringLiteral("none") : serials.join(' '));
    else if (!serials.isEmpty()) // a header without device information names no recorder
        parts << (serials.size() == 1 ? QStringLiteral("serial ") : QStringLiteral("serials ")) + serials.join(' ');
    return parts.join(QStringLiteral(", "));
}

int runStream(CtlContext& ctx)
{
    QString address;
    int seconds = 0;
    bool once = false;
    QStringList args = ctx.args;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--once")) {
            once = true;
        } else if (a == QLatin1String("--seconds")) {
            bool ok = false;
            // With no value after the option, ok stays false and the usage error below is given.
            seconds = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
            if (!ok || seconds <= 0)
                return usage(ctx, "--seconds takes a positive number of seconds");
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(ctx, "unknown option " + a);
        } else if (address.isEmpty()) {
            address = a;
        } else {
            return usage(ctx, "one ADDRESS only");
        }
    }
    PelIpAddr ip;
    if (address.isEmpty())
        return usage(ctx, "no ADDRESS");
    if (!CtlSession::parseAddress(address, &ip))
        return usage(ctx, "not an IPv4 address: " + address);

    QTextStream& out = *ctx.out;
    QTextStream& err = *ctx.err;

    NevStreamController controller(PORT_STREAM);
    controller.setIpAddr(address);
    controller.setConnectTimeoutMs(ctx.timeoutMs);

    QEventLoop loop;
    QElapsedTimer clock;
    QTimer second;
    // A recorder still starting up refuses its stream port for a while: it
    // is tried again with the pauses of a logging run after a drop.
    QTimer retry;
    retry.setSingleShot(true);
    // Made only for its default values, the first and the longest pause between tries.
    const PelLongHaulLogger::Options pauses;
    int retryMs = pauses.firstRetryMs;
    bool done = false;
    bool started = false;
    int status = CTL_OK;
    qint64 frames = 0; // sample frames since the last report
    qint64 bytes = 0;
    qint64 totalFrames = 0;
    qint64 headers = 0;
    int channels = 0;
    int reports = 0;

    // Only the first call counts. Setting done before the stream is stopped means that an error
    // raised by the stopping itself is ignored and cannot change the status. Both timers are
    // stopped so that no report or new try follows.
    auto finish = [&](int code) {
        if (done)
            return;
        done = true;
        status = code;
        second.stop();
        retry.stop();
        // Our own stop, not the recorder's: tell it, and close.
        if (code == CTL_OK && controller.isStreaming())
            controller.stopStream();
        loop.quit();
    };

    QObject::connect(&controller, &NevStreamController::streamStatus, [&](const QString& text) {
        if (!started)
            out << text << Qt::endl; // a notification's text comes with its own message below
    });
    // Time is counted from here, so waiting and retrying before the stream opens does not use up
    // --seconds.
    QObject::connect(&controller, &NevStreamController::streamStarted, [&] {
        started = true;
        clock.start();
        second.start(1000);
    });
    QObject::connect(
        &controller, &NevStreamController::eventHeader, [&](std::shared_ptr<NevStreamEventHeaderPayload> h) {
            ++headers;
            out << "header: " << describe(*h) << Qt::endl;
        });
    QObject::connect(&controller, &NevStreamController::streamData, [&](std::shared_ptr<NevStreamDataPayload> d) {
        // A payload without a data chunk is skipped. Samples are counted per channel, while bytes
        // cover the whole chunk.
        if (const auto chunk = d->data()) {
            frames += chunk->numSamples();
            bytes += qint64(chunk->dataSize());
            channels = chunk->numChannels();
        }
    });
    // Runs whether or not data came, so a silent second is reported as 0 samples/s. The second's
    // count moves into the total before it is cleared, and with --seconds 5 the fifth report ends
    // the run.
    QObject::connect(&second, &QTimer::timeout, [&] {
        ++reports;
        out << QStringLiteral("%1 s: %2 samples/s").arg(reports, 3).arg(frames);
        if (channels > 1)
            out << " per channel, " << channels << " channels";
        out << ", " << bytes << " bytes/s" << Qt::endl;
        totalFrames += frames;
        frames = 0;
        bytes = 0;
        if (seconds > 0 && reports >= seconds)
            finish(CTL_OK);
    });
    QObject::connect(&controller, &NevStreamController::streamNotify, [&](std::shared_ptr<NevStreamNotifyPayload> n) {
        const QString text = QString::fromStdString(n->errorStr());
        // Code 0 is a regular end and counts as success here, though the check after the loop
        // still turns it into a failure if no samples came.
        if (n->errorCode() == 0) {
            out << "The recorder ended the stream: " << text << Qt::endl;
            finish(CTL_OK);
        } else {
            err << "vantorctl: stream: " << address << " stopped the stream: " << text << " (code " << n->errorCode()
                << ")" << Qt::endl;
            finish(CTL_REFUSED);
        }
    });
    QObject::connect(&retry, &QTimer::timeout, &controller, &NevStreamController::startStream);
    QObject::connect(&controller, &NevStreamController::error, [&](const QString& text) {
        if (done)
            return;
        if (started)
            err << "vantorctl: stream: " << address << ": " << text << Qt::endl;
        else
            err << "vantorctl: stream: cannot open the stream of " << address << " (port " << int(PORT_STREAM)
                << "): " << text;
        if (!started && !once) {
            err << "; next try in " << retryMs / 1000 << " s" << Qt::endl;
            retry.start(retryMs);
            // The pause is doubled after it has been used, up to the longest one. Starting at 1 s
            // with a limit of 30 s, the pauses are 1, 2, 4, 8, 16 and then 30 s.
            retryMs = std::min(2 * retryMs, pauses.lastRetryMs);
            return;
        }
        if (!started)
            err << Qt::endl;
        // A stream that carried something and then broke is incomplete; one
        // that never did is as good as unreachable.
        const bool carried = headers > 0 || totalFrames + frames > 0;
        finish(started && carried ? CTL_REFUSED : CTL_UNREACHABLE);
    });
    CtlInterrupt interrupt([&] { finish(CTL_OK); });

    controller.startStream();
    // startStream() may already have led to finish(), and a quit() before exec() has no effect, so
    // the loop is entered only if the run is still open.
    if (!done)
        loop.exec();

    // Adds the samples that came after the last one-second report.
    totalFrames += frames;
    if (started && (status == CTL_OK || headers > 0 || totalFrames > 0))
        out << "Stopped after " << plural((clock.elapsed() + 500) / 1000, "second", "seconds") << ": "
            << plural(totalFrames, "sample", "samples") << (channels > 1 ? " per channel" : "") << ", "
            << plural(headers, "header", "headers") << "." << Qt::endl;
    // A stream that opened and never carried a sample is no success.
    if (status == CTL_OK && totalFrames == 0) {
        err << "vantorctl: stream: no data arrived from " << address << Qt::endl;
        status = CTL_UNREACHABLE;
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(stream, kUsage,
    "show a recorder's live stream: each event header, and the samples received every second, "
    "for N seconds or until Ctrl-C, TERM or HUP; a recorder that cannot be reached at the start "
    "is tried again (after 1 s, doubling to 30 s) unless --once",
    runStream);
