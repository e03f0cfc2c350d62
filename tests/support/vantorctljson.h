// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// vantorctl's JSON output as a script meets it: read by a JSON reader that
// is not ours, and held against what the help (and so the manual page,
// which is made from it) says each --json command prints, so that a field
// added to the output and not to the page fails the test that ran it.
class VantorctlJson
{
public:
    // Each line of output as Python's json module reads it, written back
    // compact with sorted keys and UTF-8 as is, the way QJsonDocument
    // writes a QJsonObject; "python: ..." when a line does not read.
    static QStringList pythonReads(const QString& output);

    // The help's block for COMMAND in its JSON section; empty when it has
    // none (or the help could not be read).
    static QString block(const QString& command);
    // The commands the JSON section has a block for, in its order.
    static QStringList commands();
    // What the output (one JSON object a line) holds that the command's
    // block does not name, as "not on the manual page for files: key,
    // kind=value" (a field, a kind or outcome the block does not quote, a
    // line that is no object); empty when it names everything. settings'
    // fields are the job setting names the help lists.
    static QString undocumented(const QString& command, const QString& output);
};
