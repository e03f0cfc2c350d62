#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Text that comes from a peer (a recorder's strings, file names, a hub's
// document) is printed only through ctlPeerText, so that what the peer sent
// can neither drive the terminal nor break a line of machine-readable
// output: control characters are shown as escapes ("\x1b", "\u009b"), a
// backslash as "\\" so the escapes stay unambiguous, and bytes that are not
// UTF-8 as U+FFFD.
QString ctlPeerText(const QByteArray& bytes);
QString ctlPeerText(const std::string& bytes);
QString ctlPeerText(const QString& text);
