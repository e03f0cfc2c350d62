// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "pelqtpeertext.h"

#include "pelarraycontroller.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

// Looks for a hub by its serial, fetches the hub's settings page over HTTP and prints the unit on
// each channel as it answers. One local event loop drives it all: the discovery, page and unit
// handlers are lambdas that share the locals of runHub by reference, and check() leaves the loop
// once complete() finds nothing more to wait for. A single timer bounds all the stages together.
// After the loop, the state left in those locals decides the messages and the exit status.
const char* const kUsage = "SERIAL";

// Other devices that answer for the same serial come within moments of the
// first; this long is waited for them, so that the warning is not missed.
constexpr int kSettleMs = 200;

// A property set on the reply before it is aborted for its size, so that readPage can tell this
// from other failures.
const char* const kTooLarge = "vantorctlTooLarge";

QString typeName(t_eDEVICE_TYPE type)
{
    return QString::fromStdString(NevUtil::deviceTypeStr(type));
}

QString addressOf(const NevDevice& device)
{
    return QString::fromStdString(device.netHostInfo().ipAddress().toString());
}

// Why the hub's page cannot be read as a list of units.
QString documentProblem(const QByteArray& body)
{
    // The tests go from the outside in, so the message names the first thing that is wrong: a
    // blank body, broken JSON, the wrong top level, then the count.
    if (body.trimmed().isEmpty())
        return QStringLiteral("the page is empty");
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    // The text from the page goes in with the last arg(), so a "%1" inside it is not taken for a
    // place marker.
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON (%1 at byte %2); it begins \"%3\"")
            .arg(parse.errorString())
            .arg(parse.offset)
            .arg(PelQtPeerText::shown(body.left(40)));
    if (!doc.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonValue count = doc.object().value(QStringLiteral("serialCount"));
    if (count.isUndefined())
        return QStringLiteral("it has no \"serialCount\"");
    // A JSON document has an array or object at its top, so the value is wrapped in an array and
    // the brackets are cut off again: -1 is written as [-1] and shown as -1.
    const QByteArray shown = QJsonDocument(QJsonArray {count}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return QStringLiteral("\"serialCount\" is %1, not a whole number from 0").arg(PelQtPeerText::shown(shown.left(40)));
}

// Finds the hub, reads its settings page, then prints each attached unit as
// its address arrives, until every unit is in or the time-out passes; then
// one line for every channel that has no unit to show.
int runHub(CtlContext& ctx)
{
    if (!ctlArgCount(ctx, "hub", kUsage, 1, 1))
        return CTL_USAGE;
    bool ok = false;
    const uint serial = ctx.args.at(0).toUInt(&ok);
    // The serial is narrowed to 16 bits for the enquiry below; without the upper limit 65537 would
    // be asked for as 1.
    if (!ok || serial == 0 || serial > 0xFFFF) {
        *ctx.err << "vantorctl: hub: \"" << ctx.args.at(0) << "\" is not a serial number" << Qt::endl;
        return CTL_USAGE;
    }

    QTextStream& out = *ctx.out;
    QTextStream& err = *ctx.err;
    // Our own lookup finds the hub, so that every device answering for the
    // serial is seen and only the first one's page is read; the array
    // controller is given that page and finds the units.
    NevVantorController discovery;
    PelArrayController hub(QString::number(serial));
    // Owns its replies, so one that is not released earlier goes when this does.
    QNetworkAccessManager http;
    QEventLoop loop;
    QElapsedTimer sinceFound;

    std::shared_ptr<NevDevice> chosen;
    // Holds each distinct device that answered for the serial, of whatever type, while chosen is
    // the first that is a hub or a recorder.
    QList<std::shared_ptr<NevDevice>> answers;
    bool single = false;
    bool pageRead = false;
    bool failed = false;
    // Set only while the request is pending. readPage clears it, so a pointer still here after the
    // loop means the page never finished.
    QNetworkReply* page = nullptr;
    int count = 0;
    QMap<uint8_t, uint16_t> serials;
    QMap<uint8_t, uint8_t> firstWithSerial; // channel -> first channel listing the same serial
    QSet<int> printed;

    // Nothing is complete before a device is chosen and the settle time has passed. After that a
    // single recorder, a failed page or a hub with no units ends the wait at once; otherwise the
    // units must be in.
    const auto complete = [&] {
        if (!chosen || sinceFound.elapsed() < kSettleMs)
            return false;
        if (single || failed || (pageRead && count == 0))
            return true;
        if (!pageRead)
            return false;
        for (auto it = serials.constBegin(); it != serials.constEnd(); ++it) {
            // Only the first channel with a given serial is waited for. If channels 1 and 3 both
            // list 500, channel 3 is never printed as a unit, and waiting for it would last until
            // the deadline.
            if (firstWithSerial.value(it.key()) == it.key() && !printed.contains(it.key()))
                return false;
        }
        return true;
    };
    const auto check = [&] {
        if (complete())
            loop.quit();
    };

    const auto readPage = [&](QNetworkReply* reply) {
        page = nullptr;
        const QString url = reply->url().toString();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Peeked, not read, because the array controller still has to read the same body. One byte
        // over the limit is asked for, so that a page too large shows by its size.
        const QByteArray body = reply->peek(PelArrayController::MaxReplyBytes + 1);
        QString problem;
        // The order matters. Aborting for size also sets an error, and so does an HTTP status such
        // as 404, so the more exact causes are tested before error(). A status of 0 means that no
        // HTTP answer came, which leaves the report to error().
        if (reply->property(kTooLarge).toBool() || body.size() > PelArrayController::MaxReplyBytes)
            problem = QStringLiteral("the settings page %1 is larger than %2 bytes")
                          .arg(url)
                          .arg(PelArrayController::MaxReplyBytes);
        else if (status != 0 && status != 200)
            problem =
                QStringLiteral("the settings page %1 answered HTTP %2 %3")
                    .arg(url)
                    .arg(status)
                    .arg(PelQtPeerText::shown(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        else if (reply->error() != QNetworkReply::NoError)
            problem = QStringLiteral("cannot read the settings page %1: %2")
                          .arg(url, PelQtPeerText::shown(reply->errorString()));
        else if (!PelArrayController::parseSettings(body, &count, &serials))
            problem =
                QStringLiteral("the settings page %1 is not a settings document: %2").arg(url, documentProblem(body));
        if (!problem.isEmpty()) {
            err << "vantorctl: hub: " << problem << Qt::endl;
            failed = true;
            reply->deleteLater();
            check();
            return;
        }
        // This flag and the channel maps are set before the array controller gets the page,
        // because the handler for its units walks those maps.
        pageRead = true;
        // QMap::key() gives the lowest channel with that serial. Channels 1, 2 and 3 with 500, 501
        // and 500 map to 1, 2 and 1.
        for (auto it = serials.constBegin(); it != serials.constEnd(); ++it)
            firstWithSerial.insert(it.key(), serials.key(it.value()));
        if (count == 0)
            out << "no units" << Qt::endl;
        // Reads the page again and sends the units' enquiries; releases it.
        hub.handleCgiResponse(reply);
        check();
    };

    QObject::connect(&discovery, &NevVantorController::deviceFound, &loop, [&](std::shared_ptr<NevDevice> dev) {
        if (!dev || dev->serial() != serial)
            return;
        // Address and type must both match for a repeat; a different address with the same serial
        // is another device and leads to the warning at the end.
        for (const auto& a : qAsConst(answers)) {
            if (a->netHostInfo().ipAddress() == dev->netHostInfo().ipAddress() && a->devType() == dev->devType())
                return; // the same device again
        }
        // Stored before the type is looked at, so a device of another type can still be named in
        // the final messages, while a hub that answers later can still be chosen.
        answers << dev;
        if (chosen)
            return;
        if (dev->devType() == DEV_BASE_CONTROLLER) {
            chosen = dev;
            out << "hub " << dev->serial() << " (" << typeName(dev->devType()) << ") at " << addressOf(*dev)
                << Qt::endl;
            QUrl url;
            url.setScheme(QStringLiteral("http"));
            url.setHost(addressOf(*dev));
            url.setPath(QLatin1String(PelArrayController::SettingsPath));
            QNetworkRequest request(url);
            request.setTransferTimeout(ctx.timeoutMs);
            page = http.get(request);
            QNetworkReply* reply = page;
            // The announced total is tested too, which stops a page that declares itself too large
            // before it has all arrived. An unknown total is -1 and passes. The property must be
            // set before abort(), which itself emits finished() and so runs readPage.
            QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received, qint64 total) {
                if (received > PelArrayController::MaxReplyBytes || total > PelArrayController::MaxReplyBytes) {
                    reply->setProperty(kTooLarge, true);
                    reply->abort();
                }
            });
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&readPage, reply] { readPage(reply); });
        } else if (dev->devType() == DEV_HYDREL_HF || dev->devType() == DEV_HYDREL_AF) {
            chosen = dev;
            single = true;
            out << dev->serial() << " (" << typeName(dev->devType()) << ") at " << addressOf(*dev)
                << " is a single recorder: no units" << Qt::endl;
        } else {
            return; // neither a hub nor a recorder: not what was asked for
        }
        // Counts from the choice of device, not from the enquiry. The timer repeats the check
        // after the wait: if the page fails after 50 ms, the check made then is too early to quit,
        // and this later one ends the loop.
        sinceFound.start();
        QTimer::singleShot(kSettleMs, &loop, check);
    });
    QObject::connect(&hub, &PelArrayController::deviceListUpdated, &loop, [&] {
        // Each signal walks all the channels again, and printed keeps a unit from appearing twice.
        // A unit whose address is still zero is passed over and looked at again on the next
        // signal.
        for (auto it = serials.constBegin(); it != serials.constEnd(); ++it) {
            const int channel = it.key();
            const auto unit = hub.channelDevice(uint8_t(channel));
            if (!unit || printed.contains(channel) || firstWithSerial.value(it.key()) != channel ||
                unit->netHostInfo().ipAddress().toInt() == 0)
                continue;
            printed.insert(channel);
            out << "channel " << channel << ": " << unit->serial() << " (" << typeName(unit->devType()) << ") at "
                << addressOf(*unit) << Qt::endl;
        }
        check();
    });

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Started before the enquiry, so the search, the page and the units share one time-out and do
    // not get one each.
    deadline.start(ctx.timeoutMs);
    discovery.netEnquire(NevDevice(uint16_t(serial), DEV_NONE, PelNetHostInfo()));
    loop.exec();

    if (answers.size() > 1) {
        QStringList all;
        for (const auto& a : qAsConst(answers))
            all << QStringLiteral("%1 (%2)").arg(addressOf(*a), typeName(a->devType()));
        err << "vantorctl: hub: warning: " << answers.size() << " devices answer for serial " << serial << ": "
            << all.join(QStringLiteral(", "))
            << (chosen ? QStringLiteral("; using %1").arg(addressOf(*chosen)) : QString()) << Qt::endl;
    }
    // Reached only through the deadline, as complete() does not hold without a chosen device. An
    // unsuitable device that answers at once therefore still takes the full time-out.
    if (!chosen) {
        if (answers.isEmpty())
            err << "vantorctl: hub: no device " << serial << " answered" << Qt::endl;
        else
            err << "vantorctl: hub: " << serial << " is a " << typeName(answers.first()->devType())
                << ", neither a hub nor a recorder" << Qt::endl;
        return CTL_UNREACHABLE;
    }
    if (single)
        return CTL_OK;
    if (page) {
        // Given up: its finished() is no answer to report.
        QObject::disconnect(page, nullptr, nullptr, nullptr);
        page->abort();
        err << "vantorctl: hub: the settings page of hub " << serial << " did not answer within " << ctx.timeoutMs
            << " ms" << Qt::endl;
        return CTL_UNREACHABLE;
    }
    // The reason was already printed by readPage.
    if (failed)
        return CTL_UNREACHABLE;

    // Every channel the hub named without a unit to show.
    int status = CTL_OK;
    // Goes by the hub's count and not by the map, so a gap shows: with a count of 3 and serials
    // for 1 and 2 only, channel 3 is reported as having none.
    for (int channel = 1; channel <= count; ++channel) {
        if (printed.contains(channel))
            continue;
        out << "channel " << channel << ": ";
        if (!serials.contains(uint8_t(channel))) {
            out << "no serial in the hub's settings";
            status = qMax<int>(status, CTL_REFUSED);
        } else if (firstWithSerial.value(uint8_t(channel)) != channel) {
            out << serials.value(uint8_t(channel)) << " serial listed twice, also channel "
                << firstWithSerial.value(uint8_t(channel));
            status = qMax<int>(status, CTL_REFUSED);
        } else {
            out << serials.value(uint8_t(channel)) << " did not answer";
            status = qMax<int>(status, CTL_UNREACHABLE);
        }
        out << Qt::endl;
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(hub, kUsage,
    "find a hub and print its units by channel with their addresses as they answer, then every "
    "channel without one",
    runHub);
