// SPDX-License-Identifier: MIT
#include "pymerge.h"

#include "pyexception.h"

#include "pelwavmerger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace py = pybind11;

// Checks all arguments before the merger exists, then runs the merge in one blocking call and
// pieces the result together from its status messages and its lists of rejected and short files.
py::dict pyMerge(const std::vector<std::string>& files, const std::vector<int>& channels, qint64 start, qint64 end,
    int lengthMinutes, const std::string& out)
{
    if (files.empty())
        throw py::value_error("no input files");
    if (channels.empty() || channels.size() > 255)
        throw py::value_error("channels takes 1 to 255 serial numbers");
    QList<quint16> serials;
    for (int s : channels) {
        // Checked before the narrowing to 16 bits, where 65536 would silently become serial 0.
        if (s < 0 || s > 65535)
            throw py::value_error("bad serial number " + std::to_string(s) + " in channels");
        serials << quint16(s);
    }
    if (end < start)
        throw py::value_error("end is before start");
    if (lengthMinutes <= 0 || lengthMinutes > 24 * 60)
        throw py::value_error("length_minutes takes whole minutes, 1 to 1440");
    const QString outDir = QString::fromStdString(out);
    const QFileInfo outInfo(outDir);
    if (!outInfo.isDir() || !outInfo.isWritable())
        pyRaise(
            PyErrorKind::File, QStringLiteral("the output folder %1 does not exist or is not writable").arg(outDir));

    PelWavMerger merger;
    QStringList inputs;
    // The texts are kept exactly as passed to the merger, because its reports are matched against
    // them afterwards.
    for (const std::string& f : files) {
        inputs << QString::fromStdString(f);
        merger.addFile(inputs.last());
    }
    merger.setChannels(serials);
    merger.setFileLength(lengthMinutes);
    merger.setStartTime(QDateTime::fromSecsSinceEpoch(start, Qt::UTC));
    merger.setEndTime(QDateTime::fromSecsSinceEpoch(end, Qt::UTC));
    merger.setOutputDir(outDir);

    QStringList written;
    QString failure;
    // The names of the output files are taken from the progress messages. "Merging file: a.wav"
    // has a prefix of 14 characters, so mid(14) leaves "a.wav", which is then looked up in the
    // output folder. This runs while the interpreter lock is released, so it may touch Qt values
    // only, no Python objects.
    QObject::connect(&merger, &PelWavMerger::mergeStatusMsg, [&](const QString& status) {
        for (const char* prefix : {"Merging file: ", "Continuing in file: "}) {
            if (status.startsWith(QLatin1String(prefix))) {
                const QString name = status.mid(int(qstrlen(prefix)));
                // A relative name is resolved against the output folder, not the working directory
                // of the script.
                const QString path = QFileInfo(name).isAbsolute() ? name : QDir(outDir).filePath(name);
                // A slot skipped for its format is announced but not written.
                if (QFileInfo::exists(path) && !written.contains(path))
                    written << path;
            }
        }
    });
    QObject::connect(&merger, &PelWavMerger::mergeFailed, [&](const QString& reason) { failure = reason; });
    {
        // Other Python threads can run during the merge. The block ends before anything below
        // raises or builds Python objects, because both need the lock back.
        py::gil_scoped_release released;
        merger.startMerge();
    }
    // A failure is raised even if some files were already written; their names are then not
    // returned.
    if (!failure.isEmpty())
        pyRaise(PyErrorKind::File, failure);

    const QStringList left = merger.rejections();
    const QStringList cut = merger.shortFiles();
    py::dict outcomes;
    for (const QString& input : inputs) {
        QString outcome = QStringLiteral("merged");
        for (const QString& line : left) {
            if (line.endsWith(input))
                outcome = line;
        }
        // A rejection takes precedence: an input is called "short" only if no rejection line was
        // found for it.
        if (outcome == QLatin1String("merged") && cut.contains(input))
            outcome = QStringLiteral("short");
        // Keyed by the path as given, so an input passed twice has one entry.
        outcomes[py::str(input.toStdString())] = outcome.toStdString();
    }
    // The outcomes built above do not reach the caller in this case, so the message points to the
    // log for the reasons.
    if (written.isEmpty())
        pyRaise(PyErrorKind::File, QStringLiteral("nothing was merged; see %1").arg(merger.logFileName()));
    py::dict d;
    py::list files_;
    for (const QString& w : written)
        files_.append(w.toStdString());
    d["written"] = files_;
    d["inputs"] = outcomes;
    d["log"] = merger.logFileName().toStdString();
    return d;
}
