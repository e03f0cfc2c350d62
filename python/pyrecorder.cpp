// SPDX-License-Identifier: MIT
#include "pyrecorder.h"

#include "pyexception.h"
#include "pystream.h"

#include "hcidevicelisttag.h"
#include "nevdevice.h"
#include "nevjobtagregistry.h"
#include "nevlogmode.h"
#include "nevsettimecmd.h"
#include "nevsettingscomparison.h"
#include "nevutil.h"
#include "pelfleetlister.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <cmath>
#include <limits>

namespace py = pybind11;

namespace {

// Texts from the recorder: as sent, undecodable bytes shown as U+FFFD.
py::str peerText(const std::string& s)
{
    // The decoder returns a new reference, so it is stolen rather than borrowed; borrowing would
    // leak one string per call. With "replace", a bad byte from the recorder does not raise a
    // decoding error.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), py::ssize_t(s.size()), "replace"));
}

// The settings for which makeTag() also takes the words off, on and epoch, and limits numbers to
// the modes that exist.
bool isLogMode(JobTagKey key)
{
    return key == TAG_SPEC_LOG_MODE || key == TAG_WAV_LOG_MODE || key == TAG_HCI_WAV_LOG_MODE ||
        key == TAG_HCI_FFT_LOG_MODE;
}

// Gives a setting the Python form that fits it: a list of serials, else an int, else text when the
// registry has no number for the tag. `info` may be null for a key the registry does not know.
py::object tagValue(const NevJobTagInfo* info, const NevJobSettingsTag& tag)
{
    if (info && info->isList) {
        py::list serials;
        // The cast is unchecked and relies on isList being set only for keys whose tag is an
        // HciDeviceListTag, which is also what makeTag() builds for them.
        for (uint16_t s : static_cast<const HciDeviceListTag&>(tag).deviceList())
            serials.append(s);
        return std::move(serials);
    }
    int64_t number = 0;
    if (NevJobTagRegistry::valueOf(tag, &number))
        return py::int_(number);
    return peerText(NevJobTagRegistry::valueText(tag));
}

// A key the registry does not know still gets a usable name, for example "key_77" for key 77, so
// settingsDict() can show settings that have no entry.
std::string tagName(JobTagKey key)
{
    const NevJobTagInfo* info = NevJobTagRegistry::find(key);
    return info ? std::string(info->name) : "key_" + std::to_string(key);
}

py::dict settingsDict(const JobSettingsMap& settings)
{
    py::dict d;
    for (const auto& entry : settings)
        d[py::str(tagName(entry.first))] = tagValue(NevJobTagRegistry::find(entry.first), *entry.second);
    return d;
}

// One name=value of set(): a number (a log mode also "off", "on" or "epoch"),
// the device list a sequence of serials.
std::shared_ptr<NevJobSettingsTag> makeTag(const std::string& name, const py::handle& value, JobTagKey* key)
{
    const NevJobTagInfo* info = NevJobTagRegistry::findByName(name);
    if (!info)
        throw py::value_error("unknown job setting \"" + name + "\"");
    *key = info->key;
    // Returns the exception instead of throwing it, so that each use reads as a throw and the
    // compiler sees that the path ends there. repr() keeps a string apart from a number: '5' in
    // quotes is not 5.
    const auto bad = [&](const char* expected) {
        return py::value_error(
            "bad value " + py::repr(value).cast<std::string>() + " for " + info->name + ": expected " + expected);
    };
    if (info->isList) {
        // A str is itself iterable, character by character, so it has to be excluded before the
        // test for an iterable.
        if (py::isinstance<py::str>(value) || !py::isinstance<py::iterable>(value))
            throw bad("a list of serial numbers");
        auto list = std::make_shared<HciDeviceListTag>();
        for (const py::handle& item : value) {
            if (!py::isinstance<py::int_>(item))
                throw bad("a list of serial numbers");
            const long long serial = item.cast<long long>();
            // Checked while still wide, since the cast to 16 bits below would turn 65536 into 0.
            if (serial < 0 || serial > 0xFFFF)
                throw bad("serial numbers from 0 to 65535");
            list->addDevice(uint16_t(serial));
        }
        return list;
    }
    int64_t number = 0;
    // Words are taken for log modes only; for other settings a str falls through to the error at
    // the end.
    if (isLogMode(info->key) && py::isinstance<py::str>(value)) {
        const std::string word = value.cast<std::string>();
        if (word == "off")
            number = LOG_MODE_OFF;
        else if (word == "on")
            number = LOG_MODE_ON;
        else if (word == "epoch")
            number = LOG_MODE_EPOCH_TRIGGER;
        else
            throw bad("off, on, epoch, or 0 to 2");
    } else if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) {
        // The limits are compared as Python integers, which have no size limit. A value such as
        // 2**70 is thus reported as out of range here instead of failing in the conversion to
        // int64_t.
        const py::int_ big = py::reinterpret_borrow<py::int_>(value);
        // For example, -1 is accepted for a signed setting and refused for an unsigned one, while
        // 4294967295 is the reverse.
        const bool fits = (info->isSigned ? big >= py::int_(-2147483648LL) && big <= py::int_(2147483647LL)
                                          : big >= py::int_(0) && big <= py::int_(4294967295LL));
        if (!fits)
            throw bad(info->isSigned ? "a signed 32-bit number" : "an unsigned 32-bit number");
        number = big.cast<int64_t>();
        if (isLogMode(info->key) && number > LOG_MODE_EPOCH_TRIGGER)
            throw bad("off, on, epoch, or 0 to 2");
    } else {
        throw bad(isLogMode(info->key) ? "off, on, epoch, or 0 to 2" : "a whole number");
    }
    // The shared pointer takes over the tag that fromValue() creates.
    return std::shared_ptr<NevJobSettingsTag>(info->fromValue(number));
}

// Returns the text as given once it is known to name exactly one address. Messages therefore show
// the address as the script wrote it.
QString parsedAddress(const std::string& text)
{
    QString address = QString::fromStdString(text);
    QVector<quint32> addresses;
    QString why;
    if (address.contains(QLatin1Char('/')) || !PelFleetLister::parseTargets({address}, &addresses, &why) ||
        addresses.size() != 1)
        throw py::value_error("not an IPv4 address: " + text);
    // Connecting to either would reach this computer or nobody.
    if (addresses[0] == 0 || addresses[0] == 0xFFFFFFFFu)
        throw py::value_error(text + " cannot be a recorder's address");
    return address;
}

// Converts to whole milliseconds, 2.5 giving 2500. The upper limit gives 3600000, well within int,
// and the negated test also rejects NaN.
int timeoutMs(double seconds)
{
    if (!(seconds > 0 && seconds <= 3600))
        throw py::value_error("timeout takes seconds from more than 0 to 3600");
    return int(std::lround(seconds * 1000));
}

} // namespace

// The address and the time-out are checked in the initialisers, ahead of the loop and the
// controller, so a bad argument throws before either is made. Nothing connects yet; that waits for
// the first command.
PyRecorder::PyRecorder(const std::string& address, double timeoutSeconds)
    : m_address(parsedAddress(address))
    , m_timeoutMs(timeoutMs(timeoutSeconds))
{
    QVector<quint32> addresses;
    QString why;
    // parsedAddress() has already accepted this same text, so there is exactly one address to
    // read.
    PelFleetLister::parseTargets({m_address}, &addresses, &why);
    m_controller.setIpAddr(PelIpAddr(addresses[0]));
}

// Returns only with the connection up; otherwise it raises. A connection that is already open is
// reused.
void PyRecorder::open(int timeoutMs)
{
    if (m_controller.isConnected())
        return;
    QString failure;
    auto opened = connect(&m_controller, &NevCommandController::connectionOpen, this, [this] { m_loop.quit(); });
    auto failed = connect(&m_controller, &NevCommandController::connectionFailed, this, [&](const QString& why) {
        failure = why;
        m_loop.quit();
    });
    // Ours is the deadline; the controller's own comes after it.
    m_controller.setConnectTimeoutMs(timeoutMs + 1000);
    // When openConnection() reports success at once, the loop is not entered. Otherwise the loop
    // runs until one of the two signals quits it or the time is up.
    const bool inTime = m_controller.openConnection() || m_loop.exec(timeoutMs);
    // Both handlers are removed before any return or raise, because the second one writes to a
    // local of this call.
    disconnect(opened);
    disconnect(failed);
    // The state of the controller decides, not which signal came.
    if (m_controller.isConnected())
        return;
    // Ends the failed attempt before raising, so it does not linger behind the exception.
    m_controller.closeConnection();
    if (!inTime)
        pyRaise(PyErrorKind::Timeout,
            QStringLiteral("no answer from %1 port %2 within %3 s")
                .arg(m_address)
                .arg(NevCommandController::CncPort)
                .arg(m_timeoutMs / 1000.0));
    pyRaise(PyErrorKind::Unreachable,
        QStringLiteral("cannot reach a recorder at %1 port %2: %3")
            .arg(m_address)
            .arg(NevCommandController::CncPort)
            .arg(failure));
}

// Sends a command and runs the loop until the caller's own handler has filled `answer`. The caller
// must connect that handler first and have it quit m_loop. `Answer` is tested as a truth value, so
// it starts as a null pointer or false. A normal return means it is set, and callers may use it
// unchecked.
template <typename Answer>
Answer PyRecorder::ask(NevControlMsgPayload& command, const char* what, Answer* answer)
{
    // Started before connecting, so both steps share one time-out: with 5 s allowed and 2 s spent
    // connecting, 3 s are left for the answer.
    QDeadlineTimer deadline(m_timeoutMs);
    open(m_timeoutMs);
    bool closed = false;
    bool tooLarge = false;
    auto onClose = connect(&m_controller, &NevCommandController::connectionClosed, this, [&] {
        closed = true;
        m_loop.quit();
    });
    // A command that is too large says nothing about the connection, so it is kept apart; any
    // other error counts as a closed connection.
    auto onError = connect(&m_controller, &NevCommandController::error, this, [&](NevControlError err) {
        tooLarge = err == CTRL_ERR_COMMAND_TOO_LARGE;
        closed = !tooLarge;
        m_loop.quit();
    });
    const bool sent = m_controller.sendCommand(command);
    // There is no wait if sending failed or the answer arrived during sendCommand(), as the quit
    // would already have passed. The remaining time is held at 0 or more so that no negative
    // time-out reaches exec().
    const bool inTime = !sent || *answer || m_loop.exec(int(std::max<qint64>(0, deadline.remainingTime())));
    disconnect(onClose);
    disconnect(onError);
    // Tested first, so an answer that did arrive counts even if the recorder closed the connection
    // right after it.
    if (*answer)
        return *answer;
    if (tooLarge)
        pyRaise(PyErrorKind::Refused,
            QStringLiteral("the command is too large to send (the frame holds at most %1 bytes)")
                .arg(NevCommandController::FrameBufferSize));
    if (closed || !sent || !m_controller.isConnected()) {
        // Drops what is left of the connection, so that the next command goes through open() and
        // connects anew.
        m_controller.closeConnection();
        pyRaise(PyErrorKind::Unreachable,
            QStringLiteral("the recorder at %1 closed the connection before answering the %2").arg(m_address, what));
    }
    Q_UNUSED(inTime);
    pyRaise(PyErrorKind::Timeout,
        QStringLiteral("no answer to the %1 from %2 within %3 s").arg(what, m_address).arg(m_timeoutMs / 1000.0));
}

// The handler only stores the answer; a temporary NevDevice then decodes it into the fields
// returned. Nothing is cached, so each call asks the recorder again.
py::dict PyRecorder::info()
{
    std::shared_ptr<const NevEnquireCmd> answer;
    auto c = connect(
        &m_controller, &NevCommandController::enquireResponse, this, [&](std::shared_ptr<const NevEnquireCmd> r) {
            answer = r;
            m_loop.quit();
        });
    NevEnquireCmd command;
    ask(command, "enquiry", &answer);
    disconnect(c);

    NevDevice device;
    device.updateDeviceInfo(*answer);
    py::dict d;
    d["serial"] = device.serial();
    d["device_type"] = int(device.devType());
    d["type_name"] = NevUtil::deviceTypeStr(device.devType());
    d["firmware_version"] = peerText(device.firmwareVer());
    d["build_date"] = peerText(device.buildDate());
    d["status"] = int(device.status());
    d["enquiry_version"] = int(device.enqVersion());
    d["sensitivity"] = device.sensitivity();
    d["temperature"] = device.temperature();
    d["humidity"] = device.humidity();
    d["battery_status"] = int(device.battStat());
    d["battery_percent"] = int(device.battPercent());
    d["hardware_revision"] = int(device.hardwareRev());
    d["link_type"] = int(device.linkType());
    d["firmware_release"] = peerText(device.firmwareRel());
    d["model"] = peerText(device.modelString());
    return d;
}

// The one exchange behind both settings() and set(). It raises unless the answer is tag-based, so
// callers can read jobSetup() of the result as the recorder's settings.
std::shared_ptr<const NevJobSetupCmd> PyRecorder::jobSetup(const JobSettingsMap& settings)
{
    std::shared_ptr<const NevJobSetupCmd> answer;
    auto c = connect(
        &m_controller, &NevCommandController::jobSetupResponse, this, [&](std::shared_ptr<const NevJobSetupCmd> r) {
            answer = r;
            m_loop.quit();
        });
    NevJobSetupCmd command(settings, JOB_SETUP_TAG_BASED);
    ask(command, "job setup", &answer);
    disconnect(c);
    // The recorder did answer here, so this is Refused and the connection stays open.
    if (answer->type() == JOB_SETUP_ERROR)
        pyRaise(PyErrorKind::Refused, QStringLiteral("the recorder at %1 rejected the job setup").arg(m_address));
    if (answer->type() != JOB_SETUP_TAG_BASED)
        pyRaise(PyErrorKind::Refused,
            QStringLiteral("the recorder at %1 answered with a setup of type %2, which is not tag-based")
                .arg(m_address)
                .arg(int(answer->type())));
    return answer;
}

py::dict PyRecorder::settings()
{
    // A setup without tags changes nothing and is answered with the
    // settings as they stand.
    return settingsDict(jobSetup(JobSettingsMap())->jobSetup());
}

// Builds and checks every tag before sending, so a bad name or value leaves the recorder
// untouched. The dictionary returned covers only the settings that were sent, not all that the
// recorder holds.
py::dict PyRecorder::set(const py::dict& settings)
{
    if (settings.empty())
        throw py::value_error("set() needs at least one setting, as name=value");
    JobSettingsMap sent;
    py::dict askedNames;
    for (const auto& item : settings) {
        JobTagKey key = 0;
        auto tag = makeTag(item.first.cast<std::string>(), item.second, &key);
        // The check is on the key, not the name as typed. Without it a second entry for the same
        // key would silently replace the first.
        if (sent.count(key))
            throw py::value_error("job setting \"" + tagName(key) + "\" given twice");
        sent[key] = tag;
    }
    const auto answer = jobSetup(sent);
    const JobSettingsMap& stored = answer->jobSetup();
    const NevSettingsComparison comparison(sent, stored);
    py::dict kept;
    for (const auto& entry : sent) {
        const auto it = stored.find(entry.first);
        // A setting missing from the answer is shown as None, which sets it apart from one that
        // was kept with another value.
        kept[py::str(tagName(entry.first))] =
            it == stored.end() ? py::object(py::none()) : tagValue(NevJobTagRegistry::find(entry.first), *it->second);
    }
    if (comparison.allKept())
        return kept;
    QStringList lines;
    for (const NevSettingsComparison::Setting& s : comparison.differing())
        lines << QString::fromStdString(NevSettingsComparison::describe(s));
    const QString text = QStringLiteral("the recorder at %1 did not keep %2 of %3 setting(s) as sent: %4")
                             .arg(m_address)
                             .arg(comparison.differing().size())
                             .arg(sent.size())
                             .arg(lines.join(QStringLiteral("; ")));
    // The exception carries both dictionaries under the same names, so a script can compare what
    // it asked for with what was kept.
    py::dict asked = settingsDict(sent);
    pyRaiseObject(pyErrorClass("SettingsRejected")(text.toStdString(), asked, kept));
}

qint64 PyRecorder::setTime(const py::object& secondsObject)
{
    // With None, the time of this computer is sent.
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    if (!secondsObject.is_none()) {
        if (!py::isinstance<py::int_>(secondsObject) || py::isinstance<py::bool_>(secondsObject))
            throw py::type_error("seconds takes whole seconds since 1970");
        const py::int_ big = py::reinterpret_borrow<py::int_>(secondsObject);
        // A clock before 1970 is never meant; the recorder would take it.
        if (big < py::int_(0) || big > py::int_(std::numeric_limits<int32_t>::max()))
            throw py::value_error("seconds takes seconds since 1970, 0 to 2147483647");
        seconds = big.cast<qint64>();
    }
    bool answered = false;
    int kept = 0;
    // Set time has no signal of its own; its raw response still passes by.
    auto c = connect(&m_controller, &NevCommandController::responseReceived, this, [&](NevControlMessage* m) {
        if (auto* t = dynamic_cast<NevSetTimeCmd*>(m->payload())) {
            kept = t->time();
            answered = true;
            m_loop.quit();
        }
    });
    NevSetTimeCmd command {int(seconds)};
    // A separate flag is needed because 0 is a valid time, so `kept` alone could not tell an
    // answer from none.
    ask(command, "set time command", &answered);
    disconnect(c);
    // A recorder that took another time stamps its recordings with it.
    if (kept != seconds)
        pyRaise(PyErrorKind::Refused,
            QStringLiteral("the recorder at %1 kept the time %2, %3 s from the %4 sent")
                .arg(m_address)
                .arg(kept)
                .arg(qint64(kept) - seconds)
                .arg(seconds));
    return kept;
}

// Uses a stream of its own for this one call, with the same address and time-out; it goes away
// when the recording is returned. The command channel is neither opened nor needed.
py::tuple PyRecorder::record(double seconds)
{
    if (!(seconds > 0 && seconds <= 86400))
        throw py::value_error("record() takes seconds from more than 0 to 86400");
    PyStream stream(m_address, m_timeoutMs);
    return stream.record(seconds);
}

// Hands a new stream to the caller, who owns it. This object keeps no link to it, so close() does
// not affect it.
std::unique_ptr<PyStream> PyRecorder::stream()
{
    return std::make_unique<PyStream>(m_address, m_timeoutMs);
}

// The object stays usable: the next command finds no connection and opens one.
void PyRecorder::close()
{
    m_controller.closeConnection();
}
