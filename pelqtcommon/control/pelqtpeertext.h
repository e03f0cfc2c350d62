#pragma once

#include "pelqtcommonexport.h"

#include <QByteArray>
#include <QString>

#include <string>

// Peer text for Qt callers, shown by the libraries' one rule (PelPeerText):
// controls, bidirectional marks and backslashes escaped, bytes that are not
// UTF-8 and lone surrogates as U+FFFD.
class PELQTCOMMON_EXPORT PelQtPeerText
{
public:
    static QString shown(const QByteArray& bytes);
    static QString shown(const std::string& bytes);
    static QString shown(const QString& text);
    // A code of bytes (a chunk's four characters): see PelPeerText::ascii.
    static QString ascii(const QByteArray& bytes);
};
