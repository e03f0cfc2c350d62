// SPDX-License-Identifier: MIT
#include "ctljson.h"

#include "pelftpname.h"
#include "pelqtpeertext.h"

#include <QJsonDocument>

namespace CtlJson {

// Turns the objects that the --json options print into lines of text, adds a server's file name to
// such an object, and supplies the help section that names the fields. Nothing here keeps state: a
// command fills its own QJsonObject, passes it through insertName where it names a recording, and
// hands it to writeLine with the stream to print on. The field list in helpLines is plain text
// with no tie to the code that fills the objects, so a field added or renamed in a command has to
// be changed there by hand.
void writeLine(QTextStream& out, const QJsonObject& object)
{
    // The newline is a plain '\n' and not Qt::endl, which would flush the stream with each object.
    // The text of json() goes out as it comes, so the rule of one object a line also rests on it
    // holding no line break of its own.
    out << PelQtPeerText::json(QJsonDocument(object)) << '\n';
}

// Compares the name with its printable form and adds the hexadecimal field only when the two
// differ, so a script can take the presence of name_hex as the sign that name is not exact. Pass
// an object without a name_hex: when the texts are equal, one already there would stay.
void insertName(QJsonObject* object, const QString& name)
{
    const QString shown = PelQtPeerText::shown(name);
    // QJsonObject::insert replaces a value already under the key, so a second call on the same
    // object overwrites the first name.
    object->insert(QStringLiteral("name"), shown);
    // The bytes are rebuilt from name and not from shown, which no longer holds what was changed
    // for display. Each byte becomes two lowercase digits without a separator: the bytes 0x61 0x2E
    // give "612e".
    if (shown != name)
        object->insert(QStringLiteral("name_hex"), QString::fromLatin1(PelFtpName::toWire(name).toHex()));
}

// Gives the lines without line ends, which the caller has to add. Command names start in column 3
// and fields in column 13, with continued lines indented by twelve spaces; new entries need the
// same layout to be read as part of their command. The null QString near the end makes the blank
// line before the closing paragraph, which holds for the objects of every command.
QStringList helpLines()
{
    // Scripts and the manual page read this list: a field printed is named
    // under its command, on the lines indented below the command's name.
    return {
        QStringLiteral("  info      serial, devType, typeName (the device type's name), firmwareVer,"),
        QStringLiteral("            buildDate, status, enqVersion, sensitivity, temperature, humidity,"),
        QStringLiteral("            battStat, battPercent, hardwareRev, linkType, firmwareRel,"),
        QStringLiteral("            modelString: the fields of the text output"),
        QStringLiteral("  list      one object a device: serial, device_type (the number), type_name,"),
        QStringLiteral("            ip, mask, gateway, dns, mode (Static or DHCP), mac,"),
        QStringLiteral("            interface_address (this computer's address the answer came in on),"),
        QStringLiteral("            with --status status (ok, unreachable, other subnet, no address,"),
        QStringLiteral("            unknown, or unfinished when --wait ended the check)"),
        QStringLiteral("  settings  one field a job setting, under its name in the list above (a"),
        QStringLiteral("            number; hci_device_list an array of serials; a key without a name"),
        QStringLiteral("            as key_N)"),
        QStringLiteral("  files     one object a recording: kind \"recording\", recorder (its address),"),
        QStringLiteral("            name (as the text output shows it), name_hex (the server's bytes"),
        QStringLiteral("            in hexadecimal, only where they differ from name), size (bytes),"),
        QStringLiteral("            start (UTC, ISO 8601, as the name says);"),
        QStringLiteral("            after a recorder's recordings, when it was not listed or listed in"),
        QStringLiteral("            part: kind \"error\", recorder, reason, exit_status, incomplete (true"),
        QStringLiteral("            when the recordings before it are only part of its listing);"),
        QStringLiteral("            last: kind \"summary\", recordings, bytes, recorders, listed,"),
        QStringLiteral("            incomplete (the recorders whose listing did not end), exit_status"),
        QStringLiteral("  fetch     one object a file: kind \"file\", recorder, name, name_hex (as for"),
        QStringLiteral("            files), outcome (\"fetched\", \"already_here\", \"kept\": another file"),
        QStringLiteral("            of its name was kept, \"failed\", \"not_fetched\": stopped before it),"),
        QStringLiteral("            size (the recorder's, where known), received (bytes this run),"),
        QStringLiteral("            resumed_from (bytes an earlier run left, continued from), partial"),
        QStringLiteral("            (bytes left in NAME.partial for the next run to continue), reason,"),
        QStringLiteral("            exit_status; failed and not fetched files come once the run ended;"),
        QStringLiteral("            last: kind \"summary\", recorder, files, fetched, already_here, kept,"),
        QStringLiteral("            failed, not_fetched, bytes (received), seconds, stopped (by a"),
        QStringLiteral("            signal), reason (why nothing was fetched), exit_status"),
        QStringLiteral("  wavinfo   one object a file: file, format (the format line's text),"),
        QStringLiteral("            format_code, rf64, channels, sample_rate, bits, bytes_per_second,"),
        QStringLiteral("            block_align, frames, seconds (null without a rate), sample_bytes (the"),
        QStringLiteral("            bytes of samples the file holds), chunks (code, size and offset"),
        QStringLiteral("            each), warnings (the warning lines), info: null without an INFO"),
        QStringLiteral("            list, else layout (recorder or system), device and channels (name"),
        QStringLiteral("            and serial each), model, created, timestamp (seconds since 1970,"),
        QStringLiteral("            UTC, or null), creator, name, peak_volts, sensitivities, humidities,"),
        QStringLiteral("            temperatures, max_count, sequence: the text the file holds, null"),
        QStringLiteral("            where it holds none; a file that cannot be read: file, error"),
        QString(),
        QStringLiteral("Each object is one line of UTF-8; text from a recorder or a file comes as it"),
        QStringLiteral("came, its controls and direction marks as JSON escapes."),
    };
}

} // namespace CtlJson
