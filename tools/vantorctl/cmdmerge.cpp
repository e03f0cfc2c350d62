// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlwavrun.h"
#include "pelqtpeertext.h"

#include "pelwavmerger.h"

#include <QFile>

namespace {

// Merges single-channel recordings into multi-channel files, one for each time slot between two
// UTC times. The arguments are checked first, then handed to a PelWavMerger whose signals print
// progress and set the flags that decide the exit code. Once startMerge() returns, the merger's
// log is read back to tell why input files were left out. Output that was written still gives a
// failure code if any input was left out or cut short.
const char* const kUsage = "--out DIR --channels SERIAL,SERIAL,... --from TIME --to TIME --length MINUTES FILE...";

int usage(CtlContext& ctx, const QString& why)
{
    *ctx.err << "vantorctl: merge: " << why << "\n"
             << "vantorctl: usage: vantorctl merge " << kUsage << "\n"
             << "           TIME is UTC, YYYY-MM-DDTHH:MM:SS" << Qt::endl;
    return CTL_USAGE;
}

// The log's warnings and errors: why files were left out.
QStringList rejections(const QString& logPath)
{
    // If the log cannot be opened the list stays empty, and the caller prints nothing from it.
    QStringList lines;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine()).trimmed();
        const int at = line.indexOf(QLatin1String("]: "));
        // Skips what stands before the message, up to and including the three characters of the
        // mark. "[x]: Warning: y" becomes "Warning: y", and a line without the mark is tested
        // whole.
        const QString text = at >= 0 ? line.mid(at + 3) : line;
        if (text.startsWith(QLatin1String("Warning")) || text.startsWith(QLatin1String("Error")))
            lines << PelQtPeerText::shown(text);
    }
    return lines;
}

int runMerge(CtlContext& ctx)
{
    QString outDir, channels, from, to, length, why;
    QStringList files;
    if (!ctlOptions(ctx.args,
            {{"--out", &outDir}, {"--channels", &channels}, {"--from", &from}, {"--to", &to}, {"--length", &length}},
            &files, &why))
        return usage(ctx, why);
    if (outDir.isEmpty() || channels.isEmpty() || from.isEmpty() || to.isEmpty() || length.isEmpty())
        return usage(ctx, "--out, --channels, --from, --to and --length are all needed");
    if (files.isEmpty())
        return usage(ctx, "no input files");
    if (files.contains(QString()))
        return usage(ctx, "an empty input file name");

    QList<quint16> serials;
    // The order given is kept. Blanks around a number are allowed, but an empty item, as in
    // "101,,102", is not a number and is refused. The limit of 65535 keeps the cast to quint16
    // from changing the value.
    for (const QString& s : channels.split(',')) {
        bool ok = false;
        const uint v = s.trimmed().toUInt(&ok);
        if (!ok || v > 65535)
            return usage(ctx, "bad serial number \"" + s + "\" in --channels");
        serials << quint16(v);
    }
    if (serials.size() > 255)
        return usage(ctx, "at most 255 channels");
    const QDateTime start = ctlParseUtc(from);
    const QDateTime end = ctlParseUtc(to);
    if (!start.isValid())
        return usage(ctx, "bad --from time \"" + from + "\"");
    if (!end.isValid())
        return usage(ctx, "bad --to time \"" + to + "\"");
    // Equal times pass this check; only an end before the start is refused.
    if (end < start)
        return usage(ctx, "--to is before --from");
    bool ok = false;
    const int minutes = length.toInt(&ok);
    if (!ok || minutes <= 0 || minutes > 24 * 60)
        return usage(ctx, "--length takes whole minutes, 1 to 1440");
    if (!ctlWritableFolder(ctx, "merge", outDir))
        return CTL_FILE;

    PelWavMerger merger;
    for (const QString& f : files)
        merger.addFile(f);
    merger.setChannels(serials);
    merger.setFileLength(minutes);
    merger.setStartTime(start);
    merger.setEndTime(end);
    merger.setOutputDir(outDir);

    QTextStream& out = *ctx.out;
    QTextStream& err = *ctx.err;
    bool failed = false;
    bool aborted = false;
    bool complete = false;
    // Counts the "Merging file: " messages, so a slot that continues in a further file counts
    // once. The total is read when the merge starts and stays 0 if it never gets that far.
    int slot = 0;
    int slotTotal = 0;
    QObject::connect(&merger, &PelWavMerger::mergeStatusMsg, [&](const QString& status) {
        if (status == QLatin1String("Building merge plan...")) {
            out << "Merge log: " << merger.logFileName() << "\n";
        } else if (status == QLatin1String("Starting Merge.")) {
            slotTotal = merger.slotCount();
        } else if (status.startsWith(QLatin1String("Merging file: "))) {
            // This line is printed here with its number, as in "(2 of 8)", and the return keeps it
            // from being printed again below.
            out << status << " (" << ++slot << " of " << slotTotal << ")" << Qt::endl;
            return;
        }
        // "Continuing in file: ", a slot too large for one WAV file, is
        // printed as it is.
        out << status << Qt::endl;
    });
    QObject::connect(&merger, &PelWavMerger::mergeFailed, [&](const QString& reason) {
        failed = true;
        err << "vantorctl: merge: " << reason << Qt::endl;
    });
    QObject::connect(&merger, &PelWavMerger::mergeAborted, [&] { aborted = true; });
    QObject::connect(&merger, &PelWavMerger::mergeComplete, [&] { complete = true; });
    CtlInterrupt interrupt([&merger] { merger.abortMerge(); });

    // The flags are read straight after this call and no event loop is run here, so the code
    // relies on the call returning only when the merge is over and its signals have been
    // delivered.
    merger.startMerge();

    // Printed before the outcome is looked at, so the reasons also appear for a merge that failed
    // or was aborted.
    for (const QString& line : rejections(merger.logFileName()))
        err << "vantorctl: merge: " << line << "\n";
    err.flush();
    // An abort is tested first, so that an interrupted run reports itself as interrupted even if a
    // failure was signalled too.
    if (aborted) {
        out << "Merge aborted after " << slot << " of " << slotTotal << " files." << Qt::endl;
        return CTL_INTERRUPTED;
    }
    if (failed)
        return CTL_FILE;
    if (!complete || slot == 0) {
        err << "vantorctl: merge: nothing was merged; see " << merger.logFileName() << Qt::endl;
        return CTL_FILE;
    }
    out << "Merge complete: " << slot << " of " << slotTotal << " files written to " << outDir << Qt::endl;
    // Files that had to be left out, or that held less than they said,
    // make the merge incomplete.
    int code = CTL_OK;
    // Neither this check nor the next returns early, so a run with both kinds of trouble reports
    // both.
    if (const int left = merger.rejectedCount()) {
        err << "vantorctl: merge: " << left << (left == 1 ? " input file" : " input files") << " left out; see "
            << merger.logFileName() << Qt::endl;
        code = CTL_FILE;
    }
    const QStringList cut = merger.shortFiles();
    if (!cut.isEmpty()) {
        err << "vantorctl: merge: " << cut.size() << (cut.size() == 1 ? " input file" : " input files")
            << " cut short, merged as far as " << (cut.size() == 1 ? "it goes: " : "they go: ") << cut.join(", ")
            << Qt::endl;
        code = CTL_FILE;
    }
    return code;
}

} // namespace

VANTORCTL_COMMAND(merge, kUsage, "merge single-channel recordings into one multi-channel file per time slot", runMerge);
