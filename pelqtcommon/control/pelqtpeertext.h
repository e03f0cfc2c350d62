// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <string>

// Peer text for Qt callers, shown by the libraries' one rule (PelPeerText):
// controls, bidirectional marks and backslashes escaped, bytes that are not
// UTF-8 and lone surrogates as U+FFFD, except the bytes of file names that
// the FTP layer keeps as lone surrogates (PelFtpName), shown as "\xNN".
class PELQTCOMMON_EXPORT PelQtPeerText
{
public:
    static QString shown(const QByteArray& bytes);
    static QString shown(const std::string& bytes);
    static QString shown(const QString& text);
    // A code of bytes (a chunk's four characters): see PelPeerText::ascii.
    static QString ascii(const QByteArray& bytes);
    // The document as compact JSON in which every character the rule hides
    // is a JSON escape ("\u202e"): a script reads back the same text, a
    // terminal gets nothing it acts on.
    static QByteArray json(const QJsonDocument& document);
};
