// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class VsftpdServer;

// What the FTP benchmarks share: recordings to serve, the clients they are
// measured with, and the checks that every copy arrived whole.
namespace FtpBench {

// A WAV header and noise, written in pieces so that the benchmark does not
// hold the file either.
bool writeRecording(const QString& path, qint64 bytes);
// The same header with a block of noise every 128 MiB and holes between
// them: a large recording that takes little of the disk, whose copies
// still show bytes out of place.
bool writeSparseRecording(const QString& path, qint64 bytes);

QString url(const VsftpdServer& server, const QString& path);

// Seconds a program took from start to exit; 0 when it failed.
double timed(const QString& program, const QStringList& args, QByteArray* out = nullptr);

// One run of a program with the most memory it held resident.
struct PeakRun
{
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};
PeakRun withPeak(const QString& program, const QStringList& args);

// Each file of Data by a curl of its own, one after the other, into dir:
// as a shell loop does it. Seconds, 0 when one failed.
double curlLoop(const VsftpdServer& server, const QStringList& names, const QString& dir);
// Every file by one curl, which keeps its session from file to file.
double curlAtOnce(const VsftpdServer& server, const QStringList& names, const QString& dir);

// Each copy holds the bytes whose SHA-256 is hash; the copies are removed
// once checked.
bool copiesHold(const QStringList& paths, const QByteArray& hash);
QStringList pathsIn(const QString& dir, const QStringList& names);
// Each copy in dir equals the file of that name in served; removed once
// checked.
bool sameFiles(const QString& served, const QString& dir, const QStringList& names);

} // namespace FtpBench
