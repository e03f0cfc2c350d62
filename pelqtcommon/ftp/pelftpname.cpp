// SPDX-License-Identifier: MIT
#include "pelftpname.h"

#include <QFile>

namespace PelFtpName {

namespace {

// Length of the valid UTF-8 sequence at data[i], or 0 when there is none
// (overlong forms, encoded surrogates and values past U+10FFFF included).
int validSequence(const unsigned char* data, int i, int n)
{
    const unsigned char c = data[i];
    if (c < 0x80)
        return 1;
    int len = 0;
    unsigned int lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out: they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // Only the second byte has a narrower range. After E0 anything below A0 would be overlong,
        // after ED anything above 9F a surrogate.
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off at the end of the data is refused before
    // its missing bytes are read.
    if (i + len > n || data[i + 1] < lo || data[i + 1] > hi)
        return 0;
    for (int k = 2; k < len; ++k) {
        if (data[i + k] < 0x80 || data[i + k] > 0xBF)
            return 0;
    }
    return len;
}

} // namespace

// Works in turns: the longest valid run is decoded in one go, then one stray byte becomes one
// character. The bytes 61 E9 62 give "a", U+DCE9 and "b", as E9 opens a three-byte sequence that
// does not fit.
QString fromWire(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    QString name;
    name.reserve(n);
    int i = 0;
    while (i < n) {
        int run = i;
        int len = 0;
        while (run < n && (len = validSequence(data, run, n)) > 0)
            run += len;
        if (run > i)
            name += QString::fromUtf8(bytes.constData() + i, run - i);
        if (run < n) {
            name += QChar(ushort(0xDC00 + data[run]));
            ++run;
        }
        i = run;
    }
    return name;
}

QByteArray toWire(const QString& name)
{
    if (!hasRawBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    int from = 0;
    // The extra round at i == size() writes out the text after the last raw byte.
    for (int i = 0; i <= name.size(); ++i) {
        const int raw = i < name.size() ? rawByte(name.at(i)) : 0;
        if (i < name.size() && raw < 0)
            continue;
        bytes += name.mid(from, i - from).toUtf8();
        if (i < name.size())
            bytes += char(raw);
        from = i + 1;
    }
    return bytes;
}

bool hasRawBytes(const QString& name)
{
    for (const QChar c : name) {
        if (rawByte(c) >= 0)
            return true;
    }
    return false;
}

QByteArray localPath(const QString& path)
{
    return hasRawBytes(path) ? toWire(path) : QFile::encodeName(path);
}

} // namespace PelFtpName
