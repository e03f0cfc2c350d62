// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QByteArray>
#include <QString>

// A file name as a server sent it. Names are bytes on the wire, and a
// recorder may write them in any encoding: a name read as UTF-8 where it
// is not would be a different name when sent back, and the file could not
// be fetched. Valid UTF-8 reads as text; every byte that is not part of a
// valid sequence is kept as a lone surrogate U+DC80 + (byte - 0x80), which
// no real text holds, so that toWire() gives back exactly the bytes read.
namespace PelFtpName {

PELQTCOMMON_EXPORT QString fromWire(const QByteArray& bytes);
PELQTCOMMON_EXPORT QByteArray toWire(const QString& name);

// The byte a character of fromWire() stands for, or -1 for real text.
inline int rawByte(QChar c)
{
    const ushort u = c.unicode();
    return u >= 0xDC80 && u <= 0xDCFF ? int(u - 0xDC00) : -1;
}

// Whether the name holds bytes that are not UTF-8.
PELQTCOMMON_EXPORT bool hasRawBytes(const QString& name);

// The bytes of a local path that ends in such a name: the raw bytes kept,
// the rest as the file system expects names.
PELQTCOMMON_EXPORT QByteArray localPath(const QString& path);

} // namespace PelFtpName
