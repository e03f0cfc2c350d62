// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

// What the --json options print: one object a line, through the peer text
// rule's JSON writer, so that a recorder's text reaches a script whole and
// a terminal harmless.
namespace CtlJson {

// One object as one line. Not flushed: a command whose outcomes come over
// a long run flushes each, so that a script sees it when it is known.
void writeLine(QTextStream& out, const QJsonObject& object);

// A file name under "name" as the text output shows it, and where the
// server's bytes differ from that, those bytes in hexadecimal under
// "name_hex": a script fetching by name needs them exactly.
void insertName(QJsonObject* object, const QString& name);

// The help's section naming every field each command prints with --json.
QStringList helpLines();

} // namespace CtlJson
