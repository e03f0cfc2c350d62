// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctltags.h"

#include "nevcontrolmessage.h"
#include "nevdevice.h"
#include "nevduplicateanswers.h"
#include "nevjobsetupcmd.h"
#include "nevsettingscomparison.h"
#include "pelvirtualarraycontroller.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <limits>

namespace {

const char* const kUsage = "SERIAL,SERIAL,... [SECONDS] [NAME=VALUE...]";
const int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
// How long a member's first reply waits for another device answering to
// its serial; every copy of the enquiry is answered within it.
const int kSettleMs = 500;

// Spaces around a number are accepted, but an empty part is not: "12, 13" passes and "12,,13"
// fails. On false the list may already hold the serials before the bad one.
bool parseSerials(const QString& text, QList<uint16_t>* serials)
{
    for (const QString& part : text.split(',')) {
        bool ok = false;
        const uint serial = part.trimmed().toUInt(&ok);
        // The range is tested before the cast, since 65537 would otherwise wrap to 1 and pass as
        // another serial.
        if (!ok || serial == 0 || serial > 0xFFFF || serials->contains(uint16_t(serial)))
            return false;
        serials->append(uint16_t(serial));
    }
    return !serials->isEmpty();
}

// Each part begins with a comma because the text is appended to "serial N"; parts the header does
// not carry are left out. Of several device chunks only the first is named.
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

QString typeName(t_eDEVICE_TYPE type)
{
    return QString::fromStdString(NevUtil::deviceTypeStr(type));
}

// What became of one listed recorder, for its line in the summary.
struct Member
{
    uint16_t serial = 0;
    int channel = 0;
    std::shared_ptr<NevDevice> found; // its discovery reply
    bool hooked = false; // its command channel is watched
    bool driven = false; // handed to the array controller
    QString ambiguous; // the places its serial answers from
    QString refusal; // how it answered a setup it did not take
    QStringList differing; // settings it answered otherwise than sent
    bool ready = false;
    // Tells a stream that broke from one that never opened.
    bool started = false;
    int headers = 0;
    int outcome = CTL_OK; // status of the first failure below
    QString failure;

    // The first failure is kept, since later ones are often its consequence: an error that follows
    // a notification does not replace the notification's text.
    void fail(int code, const QString& text)
    {
        if (failure.isEmpty()) {
            outcome = code;
            failure = text;
        }
    }
};

// The summary line of a member and the exit status it calls for.
int summarise(const Member& m, t_eDEVICE_TYPE target, QString* line)
{
    *line = QStringLiteral("channel %1, serial %2: ").arg(m.channel).arg(m.serial);
    const QString at = m.found ? QString::fromStdString(m.found->netHostInfo().ipAddress().toString()) : QString();
    if (!m.found) {
        *line += QStringLiteral("not found");
        return CTL_UNREACHABLE;
    }
    if (!m.ambiguous.isEmpty()) {
        *line += (m.driven ? QStringLiteral("ambiguous, driven before the second answered: its serial answers from %1")
                           : QStringLiteral("not driven: its serial answers from %1"))
                     .arg(m.ambiguous);
        return CTL_REFUSED;
    }
    if (m.found->devType() != target) {
        *line += QStringLiteral("wrong device type: %1 at %2, the array takes %3")
                     .arg(typeName(m.found->devType()), at, typeName(target));
        return CTL_REFUSED;
    }
    if (!m.refusal.isEmpty()) {
        *line += QStringLiteral("refused settings: %1").arg(m.refusal);
        return CTL_REFUSED;
    }
    if (!m.ready) {
        *line += QStringLiteral("did not confirm the settings (at %1)").arg(at);
        return CTL_UNREACHABLE;
    }
    if (!m.failure.isEmpty()) {
        *line += m.failure;
        return m.outcome;
    }
    if (m.headers == 0) {
        *line += QStringLiteral("silent: sent no event header");
        return CTL_UNREACHABLE;
    }
    // Its channel is recorded with settings unlike the others'.
    if (!m.differing.isEmpty()) {
        *line += QStringLiteral("settings not as sent (%1), %2 event header(s)")
                     .arg(m.differing.join(QStringLiteral("; ")))
                     .arg(m.headers);
        return CTL_REFUSED;
    }
    *line += QStringLiteral("ready, %1 event header(s)").arg(m.headers);
    return CTL_OK;
}

// Drives the listed recorders as one virtual array for SECONDS: the shared
// settings go to each, each confirmed member streams, and every event header
// is printed as it arrives; then one line for every member with what became
// of it.
int runArray(CtlContext& ctx)
{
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
    QTextStream& err = *ctx.err;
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
    QMap<uint16_t, Member> members;
    for (uint16_t serial : qAsConst(serials)) {
        members[serial].serial = serial;
        members[serial].channel = array.getChannel(serial);
    }
    bool stopping = false;

    // The controller counts any answer to the setup as confirmed and
    // streams the member. The raw answer comes first: a member that
    // refused is marked, and no stream is opened for it.
    const auto watchCommands = [&](Member& m) {
        const auto device = array.deviceController(m.serial);
        if (!device || m.hooked)
            return;
        m.hooked = true;
        const uint16_t serial = m.serial;
        QObject::connect(device->commandController(), &NevCommandController::responseReceived, &loop,
            [&, serial](NevControlMessage* message) {
                const auto* answer = dynamic_cast<const NevJobSetupCmd*>(message->payload());
                if (!answer || answer->type() == JOB_SETUP_TAG_BASED)
                    return;
                Member& refused = members[serial];
                refused.refusal = answer->type() == JOB_SETUP_ERROR
                    ? QStringLiteral("the job setup was rejected (answer type 0xFFFF)")
                    : QStringLiteral("answered with a setup of type %1, which is not "
                                     "tag-based")
                          .arg(int(answer->type()));
                err << "vantorctl: array: " << serial << ": " << refused.refusal << Qt::endl;
                array.setStreamEnabled(PORT_STREAM, false);
            });
        // Connected after the device controller's own slot, so this runs
        // once the controller has dealt with the answer: streams are on
        // again for the members that follow.
        QObject::connect(device->commandController(), &NevCommandController::jobSetupResponse, &loop,
            [&] { array.setStreamEnabled(PORT_STREAM, true); });
    };

    // Our own lookup, so that every reply is seen: a listed recorder of
    // another type or one that never answers is told apart from one that
    // did not confirm.
    // A member is driven only once its serial has had a moment to answer
    // from a second place too: the settings and the stream must not go to
    // whichever of two recorders answered first.
    NevVantorController discovery;
    NevDuplicateAnswers duplicates;
    const auto drive = [&](uint16_t serial) {
        Member& m = members[serial];
        if (!m.ambiguous.isEmpty() || !m.found)
            return;
        m.driven = true;
        array.handleVantorDevice(m.found);
        watchCommands(m);
    };
    QObject::connect(&discovery, &NevVantorController::deviceFound, &loop, [&](std::shared_ptr<NevDevice> dev) {
        if (!dev || !members.contains(dev->serial()))
            return;
        Member& m = members[dev->serial()];
        duplicates.note(*dev);
        if (dev->devType() == array.targetDeviceType()) {
            const QStringList places = duplicates.placesOfSerial(*dev);
            if (places.size() > 1) {
                const QString both = places.join(QStringLiteral(" and "));
                if (m.ambiguous != both)
                    err << "vantorctl: array: " << m.serial << ": answers from " << both
                        << (m.driven ? "; driven already" : "; not driven") << Qt::endl;
                m.ambiguous = both;
                return;
            }
        }
        const bool first = !m.found;
        if (!m.found || m.found->devType() != array.targetDeviceType())
            m.found = dev;
        if (m.driven) {
            array.handleVantorDevice(dev);
            watchCommands(m);
        } else if (first) {
            const uint16_t serial = m.serial;
            QTimer::singleShot(kSettleMs, &loop, [&drive, serial] { drive(serial); });
        }
    });

    QObject::connect(&array, &PelVirtualArrayController::deviceReady, &loop, [&](const NevDevice& dev) {
        if (!members.contains(dev.serial()))
            return;
        Member& m = members[dev.serial()];
        if (!m.refusal.isEmpty() || m.ready)
            return;
        m.ready = true;
        const NevSettingsComparison comparison(array.jobSettings(), dev.jobSettings());
        for (const NevSettingsComparison::Setting& s : comparison.differing())
            m.differing << QString::fromStdString(NevSettingsComparison::describe(s));
        out << "ready: channel " << m.channel << ", serial " << dev.serial() << " at "
            << QString::fromStdString(dev.netHostInfo().ipAddress().toString()) << ", " << dev.jobSettings().size()
            << " setting(s) confirmed";
        if (!m.differing.isEmpty())
            out << ", " << m.differing.size() << " of those sent not as sent";
        out << Qt::endl;
        if (!m.differing.isEmpty())
            err << "vantorctl: array: " << dev.serial()
                << ": settings not as sent: " << m.differing.join(QStringLiteral("; ")) << Qt::endl;
    });
    // A member's stream controller exists once its start has been requested.
    QSet<uint16_t> watched;
    QObject::connect(&array, &PelVirtualArrayController::requestStartStreams, &loop, [&] {
        for (uint16_t serial : qAsConst(serials)) {
            NevStreamController* stream = array.streamController(serial);
            if (!stream || watched.contains(serial))
                continue;
            watched.insert(serial);
            const int channel = array.getChannel(serial);
            QObject::connect(
                stream, &NevStreamController::streamStarted, &loop, [&, serial] { members[serial].started = true; });
            QObject::connect(stream, &NevStreamController::eventHeader, &loop,
                [&, serial, channel](std::shared_ptr<NevStreamEventHeaderPayload> header) {
                    ++members[serial].headers;
                    out << "header: channel " << channel << ", serial " << serial << describe(*header) << Qt::endl;
                });
            QObject::connect(stream, &NevStreamController::streamNotify, &loop,
                [&, serial](std::shared_ptr<NevStreamNotifyPayload> notify) {
                    if (stopping)
                        return;
                    Member& m = members[serial];
                    const QString text = QStringLiteral("%1 (code %2)")
                                             .arg(QString::fromStdString(notify->errorStr()))
                                             .arg(notify->errorCode());
                    err << "vantorctl: array: " << serial << ": " << text << Qt::endl;
                    if (m.headers == 0)
                        m.fail(CTL_REFUSED, QStringLiteral("stream refused: ") + text);
                    else
                        m.fail(CTL_REFUSED, QStringLiteral("stream ended at second %1: %2").arg(m.headers).arg(text));
                });
            QObject::connect(stream, &NevStreamController::error, &loop, [&, serial](const QString& text) {
                if (stopping)
                    return;
                Member& m = members[serial];
                err << "vantorctl: array: " << serial << ": " << text << Qt::endl;
                if (m.started)
                    m.fail(CTL_REFUSED, QStringLiteral("dropped at second %1: %2").arg(m.headers).arg(text));
                else
                    m.fail(CTL_UNREACHABLE, QStringLiteral("no stream: port %1: %2").arg(int(PORT_STREAM)).arg(text));
            });
            QObject::connect(stream, &NevStreamController::streamStatus, &loop, [&, serial](const QString& text) {
                if (ctx.verbose)
                    out << "status: serial " << serial << ": " << text << Qt::endl;
            });
        }
    });

    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    discovery.netEnquire(NevDevice());
    loop.exec();
    // Let the stop frames go out before the stream thread ends.
    stopping = true;
    emit array.requestStopStreams();
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();

    int status = CTL_OK;
    for (uint16_t serial : qAsConst(serials)) {
        QString line;
        status = qMax(status, summarise(members[serial], array.targetDeviceType(), &line));
        out << line << Qt::endl;
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(array, kUsage,
    "drive recorders as one virtual array for SECONDS (10): shared settings, streams, "
    "one line per event header, then one line per member with what became of it",
    runArray);
