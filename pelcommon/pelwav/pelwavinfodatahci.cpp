// SPDX-License-Identifier: MIT
#include "pelwavinfodatahci.h"

#include "pelendian.h"

#include "nevutil.h"
#include "pelwavnames.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
// The bound is the vector's own length, so getters and text loops pass a channel without a check
// of their own.
template <typename T>
T at(const std::vector<T>& v, uint8_t ch)
{
    return ch < v.size() ? v[ch] : T();
}

// Nothing grows here: a value is lost unless the constructor or setNumChannels() made room for its
// channel first.
template <typename T>
void put(std::vector<T>& v, uint8_t ch, T value)
{
    if (ch < v.size())
        v[ch] = value;
}

void appendU32(std::string& out, uint32_t v)
{
    uint8_t le[4];
    PelEndian::storeLE<uint32_t>(le, v);
    out.append(reinterpret_cast<const char*>(le), 4);
}

void appendSubChunk(std::string& out, const char* code, const std::string& body)
{
    out.append(code, 4);
    appendU32(out, static_cast<uint32_t>(body.size()));
    out += body;
}

// The record's texts are built number by number, up to 255 channels of
// them for every file a writer starts: appended in place, without a
// string for each.

// Not printf: the host application may run in a locale with a decimal
// comma, and a comma here would split the field in two.
void appendFixed(std::string& out, double v, int decimals)
{
    // The largest double has 309 digits before the point, so this holds any value at the 1 or 6
    // decimals used below.
    char text[512];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc())
        out.append(text, r.ptr);
}

template <typename T>
void appendNumber(std::string& out, T v)
{
    // The largest 64-bit value takes 20 digits, so the conversion cannot run out of room.
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}
} // namespace

PelWavInfoDataHCI::PelWavInfoDataHCI(uint8_t numChannels)
    : PelWavInfoData(Kind::InfoHCI)
{
    // One slot more than channels, for index 0. This only makes room: the texts list no channel
    // until setNumChannels() sets the count.
    ensureIndex(static_cast<size_t>(numChannels) + 1);
}

void PelWavInfoDataHCI::ensureIndex(size_t n)
{
    // The five vectors are resized together, so the length of one speaks for all. They never
    // shrink, and a smaller count keeps the values stored.
    if (m_serialNos.size() >= n)
        return;
    m_serialNos.resize(n);
    m_deviceTypes.resize(n);
    m_sensitivities.resize(n);
    m_temperatures.resize(n);
    m_humidities.resize(n);
}

void PelWavInfoDataHCI::setNumChannels(uint8_t n)
{
    // The record grows rather than letting the writer run past its arrays.
    ensureIndex(static_cast<size_t>(n) + 1);
    m_numChannels = n;
}

std::string PelWavInfoDataHCI::deviceStr(uint8_t ch) const
{
    // A type not listed gives an empty name; the device list then shows just " #" and the serial.
    switch (at(m_deviceTypes, ch)) {
    case DEV_BASE_CONTROLLER:
        return "HCI";
    case DEV_HYDREL_AF:
        return "Hydrel AF";
    case DEV_HYDREL_HF:
        return "Hydrel HF";
    default:
        return std::string();
    }
}

void PelWavInfoDataHCI::setDeviceType(uint8_t type, uint8_t ch)
{
    put(m_deviceTypes, ch, type);
}

uint8_t PelWavInfoDataHCI::deviceType(uint8_t ch) const
{
    return at(m_deviceTypes, ch);
}

uint16_t PelWavInfoDataHCI::serialNo(uint8_t ch) const
{
    // Only an array master numbers its channels itself; a lone device is
    // known by the serial of its one channel.
    if (at(m_deviceTypes, 0) == DEV_BASE_CONTROLLER)
        return at(m_serialNos, ch);
    return at(m_serialNos, 1);
}

void PelWavInfoDataHCI::setSerialNo(uint16_t serial, uint8_t ch)
{
    put(m_serialNos, ch, serial);
}

std::string PelWavInfoDataHCI::modelStr(uint8_t) const
{
    return std::string();
}

std::string PelWavInfoDataHCI::datetimeStr() const
{
    return std::string();
}

uint16_t PelWavInfoDataHCI::sensitivity(uint8_t ch) const
{
    return at(m_sensitivities, ch);
}
void PelWavInfoDataHCI::setSensitivity(uint16_t dB, uint8_t ch)
{
    put(m_sensitivities, ch, dB);
}
int16_t PelWavInfoDataHCI::temperature(uint8_t ch) const
{
    return at(m_temperatures, ch);
}
void PelWavInfoDataHCI::setTemperature(int16_t t, uint8_t ch)
{
    put(m_temperatures, ch, t);
}
uint16_t PelWavInfoDataHCI::humidity(uint8_t ch) const
{
    return at(m_humidities, ch);
}
void PelWavInfoDataHCI::setHumidity(uint16_t h, uint8_t ch)
{
    put(m_humidities, ch, h);
}

std::string PelWavInfoDataHCI::deviceListText() const
{
    std::string text;
    text.reserve(16 + size_t(m_numChannels) * 16);
    text += deviceStr(0);
    text += " #";
    // Not the raw slot: without an array master this is channel 1's serial, so a lone device 1234
    // appears with #1234 here and again as channel 1.
    appendNumber(text, serialNo(0));
    // The counter is wider than the channel count: with 255 channels a uint8_t would wrap to 0 and
    // the loop would never end.
    for (unsigned k = 1; k <= m_numChannels; ++k) {
        text += ',';
        text += deviceStr(uint8_t(k));
        text += " #";
        appendNumber(text, at(m_serialNos, k));
    }
    return text;
}

std::string PelWavInfoDataHCI::commentText() const
{
    std::string text;
    text.reserve(64 + size_t(m_numChannels) * 24);
    text += "Vpk=";
    appendFixed(text, voltsPk(), 6);
    text += ";V re 1uPa=";
    // A comma precedes the first value too: -180 and -181 give "V re 1uPa=,-180,-181".
    for (unsigned k = 1; k <= m_numChannels; ++k) {
        text += ',';
        // The cast brings the sign back: -180 is held as 65356.
        appendNumber(text, static_cast<int16_t>(at(m_sensitivities, k)));
    }
    text += ";%RH=";
    for (unsigned k = 1; k <= m_numChannels; ++k) {
        text += ',';
        // Dividing by 10.0, not 10, keeps the tenths: 455 becomes 45.5.
        appendFixed(text, at(m_humidities, k) / 10.0, 1);
    }
    text += ";deg C=";
    for (unsigned k = 1; k <= m_numChannels; ++k) {
        text += ',';
        appendFixed(text, at(m_temperatures, k) / 10.0, 1);
    }
    text += ";Seq # =";
    appendNumber(text, m_seqNum);
    return text;
}

// The remainder is odd just when the length is, so the result has an even length: 5 becomes 6, 6
// becomes 8, 7 becomes 10.
std::string PelWavInfoDataHCI::padded(std::string text)
{
    text.insert(0, text.size() % 4, ' ');
    return text;
}

// Builds the list body from the INFO code on; the enclosing LIST code and size are not part of it.
std::string PelWavInfoDataHCI::payload() const
{
    const time_t t = static_cast<time_t>(m_timestamp);
    std::tm tm {};
    // The time is broken down as UTC, hence the fixed offset of 0 below: timestamp 0 gives
    // "1970-01-01T00:00:00+00", 22 characters.
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%4d-%02d-%02dT%02d:%02d:%02d+%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
    // A 24-byte field, NUL-filled; a longer text keeps 23 characters.
    char created[24];
    std::memset(created, 0, sizeof created);
    std::memcpy(created, text, std::min(std::strlen(text), sizeof created - 1));

    // Padded before the sub-chunk is made, so that its size counts the blanks.
    const std::string devices = padded(deviceListText());
    const std::string comment = padded(commentText());
    std::string out;
    // The exact length: the INFO code, then four sub-chunks with 8 bytes of code and size each.
    out.reserve(4 + 4 * 8 + m_creator.size() + sizeof created + devices.size() + comment.size());
    out.append(wavInfoNames[WavInfoInfo], 4);
    appendSubChunk(out, wavInfoNames[WavInfoIsft], m_creator);
    // The length is given so that the NULs stay in; a string made from the pointer alone would end
    // at the first one.
    appendSubChunk(out, wavInfoNames[WavInfoIcrd], std::string(created, sizeof created));
    appendSubChunk(out, wavInfoNames[WavInfoIart], devices);
    appendSubChunk(out, wavInfoNames[WavInfoIcmt], comment);
    return out;
}

size_t PelWavInfoDataHCI::serializedSize() const
{
    return payload().size();
}

void PelWavInfoDataHCI::serialize(size_t* size, uint8_t* buffer) const
{
    const std::string out = payload();
    // The buffer needs room for serializedSize() bytes. They go to its start whatever *size holds,
    // and their count is added to *size, so the caller must set that beforehand.
    std::memcpy(buffer, out.data(), out.size());
    *size += out.size();
}
