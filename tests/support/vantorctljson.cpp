// SPDX-License-Identifier: MIT
#include "vantorctljson.h"

#include "processrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

// Compares the JSON lines vantorctl prints with what its own --help text says about them.
// helpLines() runs the program once and keeps the text, section() cuts a part out of it, and
// block() and commands() pick the commands' entries from the "JSON output" part. undocumented()
// then has check() look up the keys of each output line in that entry. pythonReads() works apart
// from these and passes output through Python's json module.
QStringList helpLines()
{
    static const QStringList lines = [] {
        return ProcessRun::of(ProcessRun::built("vantorctl"), {QStringLiteral("--help")}, 20000)
            .out.split(QLatin1Char('\n'));
    }();
    return lines;
}

// The lines of the help's section that begins with a line starting with
// heading, up to the blank line that ends it.
QStringList section(const QString& heading)
{
    const QStringList lines = helpLines();
    QStringList out;
    int i = 0;
    while (i < lines.size() && !lines[i].startsWith(heading))
        ++i;
    // Steps over the heading itself. When no line matched, i is already at the end and the result
    // is empty.
    for (++i; i < lines.size() && !lines[i].isEmpty(); ++i)
        out << lines[i];
    return out;
}

// A command's block: "  NAME   fields..." and the lines indented below it.
const QRegularExpression kBlockStart(QStringLiteral("^  ([a-z]+)  +(.*)$"));

QSet<QString> words(const QString& text)
{
    QSet<QString> out;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")).globalMatch(text);
    while (it.hasNext())
        out.insert(it.next().captured(0));
    return out;
}

// Every key of the object and of the objects inside it, at any depth.
void check(const QJsonObject& o, const QString& text, const QSet<QString>& named, QStringList* missing)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        // A key passes if it stands as a whole word anywhere in the named set, whatever its depth
        // in the object.
        if (!named.contains(it.key()))
            *missing << it.key();
        const bool word = it.key() == QLatin1String("kind") || it.key() == QLatin1String("outcome");
        // For these two keys the value must be in the text too, with its quotes: a kind of full
        // needs "full" there, or kind=full is reported.
        if (word && !text.contains(QLatin1Char('"') + it.value().toString() + QLatin1Char('"')))
            *missing << it.key() + QLatin1Char('=') + it.value().toString();
        // Wrapping an object in an array lets both shapes share the loop; for a plain value
        // toArray() is empty and the descent ends.
        const QJsonArray inside = it.value().isObject() ? QJsonArray {it.value()} : it.value().toArray();
        for (const QJsonValue& v : inside) {
            if (v.isObject())
                check(v.toObject(), text, named, missing);
        }
    }
}

} // namespace

// Parses each line and prints it again with sorted keys and no spaces, so {"b": 1, "a": 2} comes
// back as {"a":2,"b":1} and layout plays no part in a comparison. A line Python rejects becomes a
// "python: " line in its place.
QStringList VantorctlJson::pythonReads(const QString& output)
{
    // Bytes both ways, so that the locale the suite runs in plays no part.
    const ProcessRun python = ProcessRun::of(QStringLiteral("python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json, sys\n"
                           "for line in sys.stdin.buffer:\n"
                           "    try:\n"
                           "        d = json.loads(line.decode('utf-8'))\n"
                           "    except ValueError as e:\n"
                           "        sys.stdout.buffer.write(('python: %s: %r\\n' % (e, line)).encode())\n"
                           "        continue\n"
                           "    text = json.dumps(d, sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
                           "    sys.stdout.buffer.write(text.encode('utf-8') + b'\\n')\n")},
        20000, output.toUtf8());
    // A python3 that cannot be started ends here as well, since exitCode is then -1.
    if (python.exitCode != 0)
        return {QStringLiteral("python: ") + python.err};
    return python.outLines();
}

QString VantorctlJson::block(const QString& command)
{
    QString out;
    bool inside = false;
    for (const QString& line : section(QStringLiteral("JSON output"))) {
        const QRegularExpressionMatch m = kBlockStart.match(line);
        // Only a line that starts a block changes this, so the indented lines below it stay with
        // the command named last.
        if (m.hasMatch())
            inside = m.captured(1) == command;
        // Cuts the command's name off its first line, so that the name alone does not count as a
        // documented key.
        if (inside)
            out += line.mid(m.hasMatch() ? m.capturedStart(2) : 0).trimmed() + QLatin1Char('\n');
    }
    return out;
}

QStringList VantorctlJson::commands()
{
    QStringList out;
    for (const QString& line : section(QStringLiteral("JSON output"))) {
        const QRegularExpressionMatch m = kBlockStart.match(line);
        if (m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

QString VantorctlJson::undocumented(const QString& command, const QString& output)
{
    const QString text = block(command);
    if (text.isEmpty())
        return QStringLiteral("no block for %1 in the help's JSON section").arg(command);
    QSet<QString> named = words(text);
    // Here the keys are looked up in another section, where the first word of each line is taken
    // as a setting's name; the block's own words no longer count.
    if (command == QLatin1String("settings")) {
        named.clear();
        for (const QString& line : section(QStringLiteral("Job settings")))
            named.insert(line.trimmed().section(QLatin1Char(' '), 0, 0));
    }
    QStringList missing;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int n = 0; n < lines.size(); ++n) {
        const QJsonDocument d = QJsonDocument::fromJson(lines[n].toUtf8());
        if (!d.isObject()) {
            // Empty lines were dropped by the split, so the number counts the remaining ones.
            missing << QStringLiteral("line %1: not a JSON object").arg(n + 1);
            continue;
        }
        check(d.object(), text, named, &missing);
    }
    // A key missing from many lines is named once.
    missing.removeDuplicates();
    return missing.isEmpty()
        ? QString()
        : QStringLiteral("not on the manual page for %1: %2").arg(command, missing.join(QStringLiteral(", ")));
}
