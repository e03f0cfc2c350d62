#include "ctlargs.h"
#include "ctltags.h"

#include "nevdevice.h"
#include "pelvirtualarraycontroller.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <limits>

namespace {

// The controllers' debug lines are for developers; --verbose shows them.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

const char* const kUsage = "SERIAL,SERIAL,... [SECONDS] [NAME=VALUE...]";
const int kMaxSeconds = std::numeric_limits<int>::max() / 1000;

bool parseSerials(const QString& text, QList<uint16_t>* serials)
{
    for (const QString& part : text.split(',')) {
        bool ok = false;
        const uint serial = part.trimmed().toUInt(&ok);
        if (!ok || serial == 0 || serial > 0xFFFF || serials->contains(uint16_t(serial)))
            return false;
        serials->append(uint16_t(serial));
    }
    return !serials->isEmpty();
}

QString describe(const NevStreamEventHeaderPayload& header)
{
    QString text;
    const auto key = header.eventKey();
    if (key)
        text += QStringLiteral(", event %1 at %2").arg(key->seqNum()).arg(key->timeStamp());
    text += QStringLiteral(", %1 channel(s)").arg(header.numChannels());
    const auto devices = header.deviceInfoChunks();
    if (!devices.empty())
        text += QStringLiteral(", device %1").arg(devices.front()->serialNo());
    if (header.isArray())
        text += QStringLiteral(", array master %1").arg(header.arrayMasterInfo()->serialNo());
    return text;
}

// Drives the listed recorders as one virtual array for SECONDS: the shared
// settings go to each, each confirmed member streams, and every event header
// is printed as it arrives.
int runArray(CtlContext& ctx)
{
    if (!ctx.verbose)
        qInstallMessageHandler(quietDebug);
    if (!ctlArgCount(ctx, "array", kUsage, 1, -1))
        return CTL_USAGE;
    QList<uint16_t> serials;
    if (!parseSerials(ctx.args.at(0), &serials)) {
        *ctx.err << "vantorctl: array: \"" << ctx.args.at(0)
                 << "\" is not a comma-separated list of distinct serial numbers" << Qt::endl;
        return CTL_USAGE;
    }
    int seconds = 10;
    QStringList rest = ctx.args.mid(1);
    if (!rest.isEmpty() && !rest.first().contains('=')) {
        bool ok = false;
        seconds = rest.takeFirst().toInt(&ok);
        // The run is timed in milliseconds by an int.
        if (!ok || seconds <= 0 || seconds > kMaxSeconds) {
            *ctx.err << "vantorctl: array: SECONDS must be a whole number from 1 to " << kMaxSeconds << Qt::endl;
            return CTL_USAGE;
        }
    }

    QTextStream& out = *ctx.out;
    PelVirtualArrayController array;
    array.setDevices(serials);
    JobSettingsMap settings = array.jobSettings();
    for (const QString& assignment : rest) {
        QString error;
        if (!CtlTags::parseAssignment(assignment, &settings, &error)) {
            *ctx.err << "vantorctl: array: " << error << Qt::endl;
            return CTL_USAGE;
        }
    }
    array.setJobSettings(settings);

    QEventLoop loop;
    QSet<uint16_t> ready;
    QSet<uint16_t> watched;
    QSet<uint16_t> streaming;

    QObject::connect(&array, &PelVirtualArrayController::deviceReady, &loop, [&](const NevDevice& dev) {
        if (ready.contains(dev.serial()))
            return;
        ready.insert(dev.serial());
        out << "ready: channel " << array.getChannel(dev.serial()) << ", serial " << dev.serial() << " at "
            << QString::fromStdString(dev.netHostInfo().ipAddress().toString()) << ", "
            << dev.jobSettings().size() << " setting(s) confirmed" << Qt::endl;
    });
    // A member's stream controller exists once its start has been requested.
    QObject::connect(&array, &PelVirtualArrayController::requestStartStreams, &loop, [&] {
        for (uint16_t serial : qAsConst(serials)) {
            NevStreamController* stream = array.streamController(serial);
            if (!stream || watched.contains(serial))
                continue;
            watched.insert(serial);
            const int channel = array.getChannel(serial);
            QObject::connect(stream, &NevStreamController::eventHeader, &loop,
                             [&, serial, channel](std::shared_ptr<NevStreamEventHeaderPayload> header) {
                                 streaming.insert(serial);
                                 out << "header: channel " << channel << ", serial " << serial
                                     << describe(*header) << Qt::endl;
                             });
            QObject::connect(stream, &NevStreamController::error, &loop, [&, serial](const QString& text) {
                *ctx.err << "vantorctl: array: " << serial << ": " << text << Qt::endl;
            });
            QObject::connect(stream, &NevStreamController::streamStatus, &loop,
                             [&, serial](const QString& text) {
                                 if (ctx.verbose)
                                     out << "status: serial " << serial << ": " << text << Qt::endl;
                             });
        }
    });

    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    array.connectAllDevices();
    loop.exec();
    // Let the stop frames go out before the stream thread ends.
    emit array.requestStopStreams();
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();

    int missing = 0;
    for (uint16_t serial : qAsConst(serials)) {
        if (!ready.contains(serial)) {
            out << "missing: channel " << array.getChannel(serial) << ", serial " << serial
                << " did not confirm the settings" << Qt::endl;
            ++missing;
        } else if (!streaming.contains(serial)) {
            out << "silent: channel " << array.getChannel(serial) << ", serial " << serial
                << " sent no event header" << Qt::endl;
            ++missing;
        }
    }
    return missing ? CTL_UNREACHABLE : CTL_OK;
}

} // namespace

VANTORCTL_COMMAND(array, kUsage,
                  "drive recorders as one virtual array for SECONDS (10): shared settings, streams, "
                  "one line per event header",
                  runArray);
