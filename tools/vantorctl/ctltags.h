// SPDX-License-Identifier: MIT
#pragma once

#include "nevjobsettingstag.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Job settings as the client's user writes and reads them.
namespace CtlTags {

// Adds the tag of "NAME=VALUE" to *settings, or says what is wrong with it.
bool parseAssignment(const QString& text, JobSettingsMap* settings, QString* error);

// One line per tag: key, name and value, in key order; a line saying so
// when there is none.
void print(const JobSettingsMap& settings, QTextStream& out);

// The settings as one JSON object, name to value: a number, or for the
// device list an array of serials; a key no name is known for as "key_N".
QJsonObject toJson(const JobSettingsMap& settings);

// The tag names with their keys and the values they take, for the help.
QStringList helpLines();

} // namespace CtlTags
