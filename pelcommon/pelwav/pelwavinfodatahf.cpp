// SPDX-License-Identifier: MIT
#include "pelwavinfodatahf.h"

#include "peldiagnostics.h"

#include "nevutil.h"
#include "pelwavnames.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <vector>

namespace {
// A sub-chunk body; a declared size beyond the payload yields what is left,
// so a bogus size never makes us allocate or read more than we hold.
std::string readBody(ByteStream* s, uint32_t size)
{
    const size_t n = std::min<size_t>(size, s->bytesAvailable());
    std::string body(n, '\0');
    // With n of 0, &body[0] is still valid: it refers to the terminating NUL.
    s->read(&body[0], static_cast<std::streamsize>(n));
    return body;
}

void skip(ByteStream* s, uint64_t n)
{
    const size_t k = std::min<uint64_t>(n, s->bytesAvailable());
    s->ignore(static_cast<std::streamsize>(k));
}

// Cuts the body at its first NUL, so the filler of a fixed-size field does not end up in the text.
std::string cText(const std::string& body)
{
    return std::string(body.c_str());
}

// The bounds are tested before the cast because converting an out-of-range double is undefined:
// 40000 as int16_t gives 32767. lowest() is used because min() of a floating type is its smallest
// positive value. NaN and infinities give zero.
template <typename T>
T clampTo(double v)
{
    if (!std::isfinite(v))
        return T();
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::lowest()))
        return std::numeric_limits<T>::lowest();
    return static_cast<T>(v);
}

// One "%<width>d" of scanf: blanks skipped, then at most `width`
// characters of an optional sign and digits, at least one digit.
bool scanNumber(const char** p, int width, int* v)
{
    const char* s = *p;
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    int used = 0;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') {
        ++s;
        ++used;
    }
    if (used >= width || !std::isdigit(static_cast<unsigned char>(*s)))
        return false;
    int n = 0;
    while (used < width && std::isdigit(static_cast<unsigned char>(*s))) {
        n = n * 10 + (*s++ - '0');
        ++used;
    }
    *v = negative ? -n : n;
    *p = s;
    return true;
}

bool startsWithNumber(const char* p)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    return std::isdigit(static_cast<unsigned char>(*p)) ||
        (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1])));
}

bool readDouble(const std::string& field, double* v)
{
    if (!startsWithNumber(field.c_str()))
        return false;
    // Not strtod: it follows the host application's locale, which may want a
    // decimal comma. A value beyond a double's range reads as 0.
    const char* p = field.c_str();
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over; a minus
    // it reads itself.
    while (std::isspace(static_cast<unsigned char>(*p)) || *p == '+')
        ++p;
    // Parsing stops at the unit after the number. On failure from_chars leaves *v untouched, and
    // readComment() reuses one variable for its fields, so without the reset the previous field's
    // value would show up here.
    if (std::from_chars(p, field.c_str() + field.size(), *v).ec != std::errc())
        *v = 0;
    return true;
}

// "<device name> #<serial>..." as a device writes it.
void readDeviceList(ByteStream* s, uint32_t size, PelWavInfoDataHF* rec)
{
    std::string name;
    bool found = false;
    while (s->bytesAvailable() > 0) {
        const char c = static_cast<char>(s->get());
        if (c == '#') {
            found = true;
            break;
        }
        name += c;
    }
    if (!found)
        return; // the text ran to the end of the payload
    // Counts the bytes taken so far, to find the rest of the body later. For "Hydrel HF #1234" in
    // a 20-byte body: 10 for the name with its blank, 1 for "#", 4 digits, so 5 bytes remain to be
    // skipped.
    uint64_t consumed = name.size() + 1;
    if (!name.empty())
        name.pop_back(); // the blank before "#"
    rec->setDeviceType(static_cast<uint8_t>(NevUtil::deviceType(name)), 1);

    while (s->bytesAvailable() > 0 && std::isspace(s->peek())) {
        s->get();
        ++consumed;
    }
    uint32_t serial = 0;
    while (s->bytesAvailable() > 0 && std::isdigit(s->peek())) {
        // Capped at every digit, so the product never exceeds 655359 and cannot overflow; "70000"
        // gives 65535. Further digits are still consumed.
        serial = std::min<uint32_t>(serial * 10 + static_cast<uint32_t>(s->get() - '0'), 65535);
        ++consumed;
    }
    rec->setSerialNo(static_cast<uint16_t>(serial), 1);
    // The test keeps the unsigned subtraction from wrapping when more was consumed than declared.
    if (size > consumed)
        skip(s, size - consumed);
}

void readCreated(const std::string& body, PelWavInfoDataHF* rec)
{
    int64_t t = 0;
    if (PelWavInfoDataHF::parseCreationTime(body, &t))
        rec->setTime(static_cast<int>(t));
}

// Six comma-separated fields, each a number followed by its unit.
void readComment(const std::string& body, PelWavInfoDataHF* rec)
{
    std::vector<std::string> fields;
    const std::string text = cText(body);
    size_t from = 0;
    while (fields.size() < 6) {
        const size_t comma = text.find(',', from);
        fields.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    fields.resize(6);

    // Read as one text stream: a field that is not a number stops the
    // reading, and it and every field after it stay zero.
    double v = 0;
    if (!readDouble(fields[0], &v))
        return;
    rec->setVoltsPk(clampTo<float>(v));
    if (!readDouble(fields[1], &v))
        return;
    rec->setSensitivity(static_cast<uint16_t>(clampTo<int16_t>(std::trunc(v))), 1);
    // Kept in tenths, as written: "45.7 %RH" is 457, not the 450 of its
    // whole percent.
    if (!readDouble(fields[2], &v))
        return;
    rec->setHumidity(static_cast<uint16_t>(clampTo<int32_t>(std::round(v * 10))), 1);
    if (!readDouble(fields[3], &v))
        return;
    rec->setTemperature(static_cast<int16_t>(clampTo<int32_t>(std::round(v * 10))), 1);
    if (!readDouble(fields[4], &v))
        return;
    rec->setMaxCount(clampTo<int32_t>(std::trunc(v)));
    const char* seq = fields[5].c_str();
    while (*seq && std::isspace(static_cast<unsigned char>(*seq)))
        ++seq;
    if (std::isdigit(static_cast<unsigned char>(*seq)))
        rec->setSeqNum(std::strtoull(seq, nullptr, 10));
}
} // namespace

std::string PelWavInfoDataHF::deviceStr(uint8_t) const
{
    return NevUtil::deviceTypeStr(static_cast<t_eDEVICE_TYPE>(m_deviceType));
}

std::string PelWavInfoDataHF::datetimeStr() const
{
    return NevUtil::wavDateStamp(static_cast<time_t>(m_timestamp));
}

void PelWavInfoDataHF::serialize(size_t*, uint8_t*) const
{ }

bool PelWavInfoDataHF::parseCreationTime(const std::string& text, int64_t* utcSeconds)
{
    // As sscanf's "%4d-%2d-%2dT%2d:%2d:%2d" reads it, without its cost,
    // which was most of reading a recorder's INFO list.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char* p = text.c_str();
    if (!scanNumber(&p, 4, &year) || *p++ != '-' || !scanNumber(&p, 2, &month) || *p++ != '-' ||
        !scanNumber(&p, 2, &day) || *p++ != 'T' || !scanNumber(&p, 2, &hour) || *p++ != ':' ||
        !scanNumber(&p, 2, &minute) || *p++ != ':' || !scanNumber(&p, 2, &second))
        return false;
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    *utcSeconds = int64_t(timegm(&tm));
    return true;
}

// The caller owns the result. It is never null: a list without known sub-chunks gives a record
// with its initial values.
PelWavInfoDataHF* PelWavInfoDataHF::deserialize(ByteStream* s)
{
    auto* rec = new PelWavInfoDataHF;
    skip(s, 4); // "INFO"
    // A sub-chunk header takes 8 bytes, so a shorter remainder ends the walk. Each round consumes
    // at least those 8, which guarantees that the loop ends.
    while (s->bytesAvailable() >= 8) {
        char code[5] = {0, 0, 0, 0, 0};
        uint32_t size = 0;
        s->read(code, 4);
        size = s->takeLE<uint32_t>();
        if (std::strcmp(code, wavInfoNames[WavInfoIart]) == 0) {
            // Works on the stream itself instead of a body cut to size, and so does its own
            // skipping to the end of the body.
            readDeviceList(s, size, rec);
        } else if (std::strcmp(code, wavInfoNames[WavInfoIcrd]) == 0) {
            readCreated(readBody(s, size), rec);
        } else if (std::strcmp(code, wavInfoNames[WavInfoIsft]) == 0) {
            rec->setCreator(cText(readBody(s, size)));
        } else if (std::strcmp(code, wavInfoNames[WavInfoInam]) == 0) {
            rec->setFilename(cText(readBody(s, size)));
        } else if (std::strcmp(code, wavInfoNames[WavInfoIcmt]) == 0) {
            readComment(readBody(s, size), rec);
        } else if (std::strcmp(code, wavInfoNames[WavInfoIprd]) == 0) {
            skip(s, size);
        } else {
            if (PelDiagnostics::enabled())
                PelDiagnostics::out() << "Ignoring tag" << code << std::endl;
            skip(s, size);
        }
    }
    return rec;
}
