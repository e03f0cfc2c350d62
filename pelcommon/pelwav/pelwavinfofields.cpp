// SPDX-License-Identifier: MIT
#include "pelwavinfofields.h"

#include "pelwavinfodatahf.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {
// Views into the payload, copied into strings only as fields: wavinfo reads
// a thousand files' lists in one go.
std::string_view trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The text of a sub-chunk: up to its first NUL, without surrounding blanks.
std::string_view text(const uint8_t* p, size_t n)
{
    // A text that fills its sub-chunk may lack the NUL, so the search is bounded by n and the
    // whole body then counts as text.
    const void* nul = std::memchr(p, 0, n);
    const size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : n;
    return trimmed(std::string_view(reinterpret_cast<const char*>(p), len));
}

// Empty parts are kept, so positions carry meaning: ",-180" gives "" and "-180", and an empty text
// gives one empty part. The result is thus never empty, which parse() relies on when it calls
// entries.front().
std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// The number a field begins with, as written ("45.7 %RH" gives "45.7");
// empty when it begins with none.
std::string leadingNumber(std::string_view field)
{
    const std::string_view s = trimmed(field);
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    const size_t digitsFrom = i;
    bool digits = false;
    // Scanning stops at a unit or an exponent: "-180 dB" gives "-180" and "1e5" gives "1".
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
        digits = digits || s[i] != '.';
        ++i;
    }
    return digits && i > digitsFrom ? std::string(s.substr(0, i)) : std::string();
}

PelWavInfoFields::Device device(std::string_view entry)
{
    PelWavInfoFields::Device d;
    // Without a "#", hash is npos: substr takes the whole entry as the name and the serial stays
    // empty.
    const size_t hash = entry.find('#');
    d.name = std::string(trimmed(entry.substr(0, hash)));
    if (hash == std::string_view::npos)
        return d;
    size_t i = hash + 1;
    while (i < entry.size() && entry[i] == ' ')
        ++i;
    const size_t from = i;
    while (i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i])))
        ++i;
    d.serial = std::string(entry.substr(from, i - from));
    return d;
}

// On failure t is left untouched, so a missing or malformed ICRD leaves the timestamp at 0.
bool readTime(const std::string& s, int64_t* t)
{
    return PelWavInfoDataHF::parseCreationTime(s, t);
}

// "Vpk=3.000000;V re 1uPa=,-180;%RH=,45.5;deg C=,21.5;Seq # =480000"
void systemComment(std::string_view comment, PelWavInfoFields* f)
{
    for (std::string_view part : split(comment, ';')) {
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view label = trimmed(part.substr(0, eq));
        // "%RH=,45.5,46.1" splits into "", "45.5" and "46.1"; dropping the first puts the first
        // channel at index 0.
        std::vector<std::string_view> values = split(part.substr(eq + 1), ',');
        // Per-channel lists begin with a comma.
        if (!values.empty() && trimmed(values.front()).empty())
            values.erase(values.begin());
        std::vector<std::string> numbers;
        numbers.reserve(values.size());
        // A value without a number still adds an empty text, so later values keep their channel's
        // index.
        for (std::string_view v : values)
            numbers.push_back(leadingNumber(v));
        if (label == "Vpk")
            f->voltsPk = numbers.empty() ? std::string() : numbers.front();
        else if (label == "V re 1uPa")
            f->sensitivities = numbers;
        else if (label == "%RH")
            f->humidities = numbers;
        else if (label == "deg C")
            f->temperatures = numbers;
        else if (label == "Seq #")
            f->seqNum = numbers.empty() ? std::string() : numbers.front();
    }
}

// "3.0 Vpk,-180 dB re 1V/uPa,45.7 %RH,21.9 deg C,8388607 max count,0 seq"
void recorderComment(std::string_view comment, PelWavInfoFields* f)
{
    std::vector<std::string_view> fields = split(comment, ',');
    // Pads a short comment with empty views so that the six indexes below exist, and drops fields
    // past the sixth.
    fields.resize(6);
    f->voltsPk = leadingNumber(fields[0]);
    f->sensitivities = {leadingNumber(fields[1])};
    f->humidities = {leadingNumber(fields[2])};
    f->temperatures = {leadingNumber(fields[3])};
    f->maxCount = leadingNumber(fields[4]);
    f->seqNum = leadingNumber(fields[5]);
}
} // namespace

PelWavInfoFields PelWavInfoFields::parse(const uint8_t* data, size_t size)
{
    PelWavInfoFields f;
    // The length check also protects the loop's size - at, which would wrap for a size below 4.
    if (size < 4 || std::memcmp(data, "INFO", 4) != 0)
        return f;
    std::string_view deviceList;
    std::string_view comment;
    size_t at = 4;
    // at never passes size, so the unsigned difference cannot wrap; a tail too short for a code
    // and a size is ignored.
    while (size - at >= 8) {
        const std::string_view code(reinterpret_cast<const char*>(data + at), 4);
        uint32_t n = 0;
        std::memcpy(&n, data + at + 4, 4);
        at += 8;
        // A size past the end takes what there is.
        const size_t len = n > size - at ? size - at : size_t(n);
        const std::string_view value = text(data + at, len);
        if (code == "ISFT")
            f.creator = std::string(value);
        else if (code == "ICRD")
            f.created = std::string(value);
        else if (code == "INAM")
            f.name = std::string(value);
        else if (code == "IPRD")
            f.product = std::string(value);
        else if (code == "IART")
            deviceList = value;
        else if (code == "ICMT")
            comment = value;
        // Advancing by the clipped len, not by n, keeps at within size when the declared size is
        // too large.
        at += len;
        if ((n & 1u) && at < size)
            ++at; // the pad byte after an odd size
    }
    f.hasTimestamp = readTime(f.created, &f.timestamp);

    // Decided after the loop because the sub-chunks may come in any order. The comment has the
    // first say: a comma in the device list counts only when there is no comment.
    const bool ours =
        comment.compare(0, 4, "Vpk=") == 0 || (comment.empty() && deviceList.find(',') != std::string::npos);
    f.layout = ours ? LayoutSystem : LayoutRecorder;
    if (ours) {
        // An empty list splits into one empty entry, so hasHost goes by the text itself. "A #1,B
        // #2,C #3" gives host A and devices B and C.
        const std::vector<std::string_view> entries = split(deviceList, ',');
        f.hasHost = !deviceList.empty();
        if (f.hasHost)
            f.host = device(entries.front());
        for (size_t k = 1; k < entries.size(); ++k)
            f.devices.push_back(device(entries[k]));
        systemComment(comment, &f);
    } else {
        // The list is not split here: a comma before the "#" stays in the one device's name.
        if (!deviceList.empty())
            f.devices.push_back(device(deviceList));
        if (!comment.empty())
            recorderComment(comment, &f);
    }
    return f;
}
