// SPDX-License-Identifier: MIT
#include "ctltags.h"
#include "pelqtpeertext.h"

#include "hcidevicelisttag.h"
#include "nevjobtagregistry.h"
#include "nevlogmode.h"

#include <QJsonArray>

#include <memory>

namespace {

// Converts job settings between the text a user types or reads and the tags of a JobSettingsMap.
// parseAssignment() adds one NAME=VALUE to the map, print() and toJson() write a map out, and
// helpLines() lists what can be set. They all take names, keys and value kinds from
// NevJobTagRegistry; only the log mode keys are singled out here, since they also accept and show
// words. A refused assignment gives false with a reason and leaves the map as it was.
bool isLogMode(JobTagKey key)
{
    return key == TAG_SPEC_LOG_MODE || key == TAG_WAV_LOG_MODE || key == TAG_HCI_WAV_LOG_MODE ||
        key == TAG_HCI_FFT_LOG_MODE;
}

// Decimal or 0x-hexadecimal, within the tag's 32 bits.
bool parseNumber(const QString& text, bool isSigned, int64_t* value)
{
    // Parsing goes through 64 bits so that a value too large for the tag meets the range check
    // below instead of wrapping. 4294967295 passes for an unsigned tag and is refused for a signed
    // one. Hexadecimal is read as a plain number, so 0xFFFFFFFF is also refused for a signed tag
    // and does not mean -1.
    bool ok = false;
    const QString t = text.trimmed();
    qlonglong v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    const qlonglong low = isSigned ? -2147483648LL : 0;
    const qlonglong high = isSigned ? 2147483647LL : 4294967295LL;
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}

// Serves both the help and the error for a bad value, so the two agree. A list is tested first,
// then a log mode, and only what remains is described by its sign.
const char* valueKind(const NevJobTagInfo& info)
{
    if (info.isList)
        return "serial numbers separated by commas";
    if (isLogMode(info.key))
        return "off, on, epoch, or 0 to 2";
    return info.isSigned ? "signed 32-bit number" : "unsigned 32-bit number";
}

} // namespace

bool CtlTags::parseAssignment(const QString& text, JobSettingsMap* settings, QString* error)
{
    const int eq = text.indexOf('=');
    // Catches a missing sign (-1) and an empty name (0). Only the first '=' splits the text; later
    // ones belong to the value.
    if (eq <= 0) {
        *error = QStringLiteral("expected NAME=VALUE, not \"%1\"").arg(text);
        return false;
    }
    const QString name = text.left(eq).trimmed();
    const QString valueText = text.mid(eq + 1);
    const NevJobTagInfo* info = NevJobTagRegistry::findByName(name.toStdString());
    if (!info) {
        *error = QStringLiteral("unknown job setting \"%1\" (vantorctl --help lists them)").arg(name);
        return false;
    }
    // Looks for the key and not the typed name, so a second assignment of the same setting is
    // refused instead of replacing the first.
    if (settings->count(info->key)) {
        *error = QStringLiteral("job setting \"%1\" given twice").arg(info->name);
        return false;
    }
    const auto bad = [&] {
        *error = QStringLiteral("bad value \"%1\" for %2: expected %3").arg(valueText, info->name, valueKind(*info));
        return false;
    };

    if (info->isList) {
        auto list = std::make_shared<HciDeviceListTag>();
        // Empty parts are skipped: "5,,7" gives 5 and 7, and nothing after the '=' gives an empty
        // list. A part of blanks is not empty and is refused as a number.
        for (const QString& part : valueText.split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint serial = part.trimmed().toUInt(&ok, 10);
            // Serials are stored in 16 bits, so 65535 is the highest accepted; 65536 would become
            // 0 in the cast below.
            if (!ok || serial > 0xFFFF)
                return bad();
            list->addDevice(uint16_t(serial));
        }
        (*settings)[info->key] = list;
        return true;
    }

    int64_t value = 0;
    const QString word = valueText.trimmed().toLower();
    // The words count for log modes only and in any case. For another setting "on" falls through
    // to parseNumber() and is refused.
    if (isLogMode(info->key) && (word == "off" || word == "on" || word == "epoch"))
        value = word == "off" ? LOG_MODE_OFF : word == "on" ? LOG_MODE_ON : LOG_MODE_EPOCH_TRIGGER;
    else if (!parseNumber(valueText, info->isSigned, &value) ||
        (isLogMode(info->key) && value > LOG_MODE_EPOCH_TRIGGER))
        return bad();
    (*settings)[info->key] = std::shared_ptr<NevJobSettingsTag>(info->fromValue(value));
    return true;
}

void CtlTags::print(const JobSettingsMap& settings, QTextStream& out)
{
    if (settings.empty())
        out << "no job settings stored" << Qt::endl;
    for (const auto& entry : settings) {
        // Null for a key the registry does not know; such a setting is still printed, with "?" as
        // its name.
        const NevJobTagInfo* info = NevJobTagRegistry::find(entry.first);
        QString value = PelQtPeerText::shown(NevJobTagRegistry::valueText(*entry.second));
        int64_t number = 0;
        if (isLogMode(entry.first) && NevJobTagRegistry::valueOf(*entry.second, &number)) {
            const char* mode = nevLogModeText(NevLogMode(number));
            // A number without a mode text, or beyond 16 bits, is shown bare.
            if (number <= 0xFFFF && *mode)
                value += QStringLiteral(" (%1)").arg(mode);
        }
        // Negative widths align to the left, in columns of 5 and 20 characters. The value is
        // filled in last, so a % in it is not taken for a placeholder.
        out << QStringLiteral("%1 %2 %3")
                   .arg(entry.first, -5)
                   .arg(QString(info ? info->name : "?"), -20)
                   .arg(value)
                   .trimmed()
            << Qt::endl;
    }
}

QJsonObject CtlTags::toJson(const JobSettingsMap& settings)
{
    QJsonObject o;
    for (const auto& entry : settings) {
        const NevJobTagInfo* info = NevJobTagRegistry::find(entry.first);
        const QString name = info ? QString::fromLatin1(info->name) : QStringLiteral("key_%1").arg(entry.first);
        int64_t number = 0;
        // The serials are read back from the registry's comma-separated text, so this depends on
        // that format.
        if (info && info->isList) {
            QJsonArray serials;
            for (const QString& part : QString::fromStdString(NevJobTagRegistry::valueText(*entry.second))
                                           .split(QLatin1Char(','), Qt::SkipEmptyParts))
                serials.append(part.toInt());
            o.insert(name, serials);
        } else if (NevJobTagRegistry::valueOf(*entry.second, &number)) {
            // Stored as 64 bits because an unsigned setting can reach 4294967295, more than an int
            // holds.
            o.insert(name, qint64(number));
        } else {
            // The text goes in as it is, without shown(), because escaping is left to the JSON
            // writer.
            o.insert(name, QString::fromStdString(NevJobTagRegistry::valueText(*entry.second)));
        }
    }
    return o;
}

QStringList CtlTags::helpLines()
{
    QStringList lines;
    // Built from the registry on each call, so a setting added there appears in the help without a
    // change here.
    for (const NevJobTagInfo& info : NevJobTagRegistry::all())
        lines << QStringLiteral("  %1 %2 %3").arg(QString(info.name), -22).arg(info.key, -6).arg(valueKind(info));
    return lines;
}
