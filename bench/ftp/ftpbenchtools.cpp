// SPDX-License-Identifier: MIT
#include "ftpbenchtools.h"

#include "bench.h"
#include "recordingtree.h"
#include "timedrun.h"
#include "vsftpdserver.h"

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace FtpBench {

namespace {

// Both size fields of a WAV header are stored lowest byte first. The masks keep one byte each and
// the top byte needs none: 1000036 is 0x000F4264 and comes out as 64 42 0F 00.
QByteArray le32(quint32 v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return QByteArray(b, 4);
}

// The header of a recording of this size, without making the whole file.
bool writeHeader(QFile& f, qint64 bytes)
{
    const QByteArray small = RecordingTree::wavBytes(44, 7);
    // Bytes must be at least 44, the length of the header. The first size field counts what
    // follows it, 8 bytes less than the file: for 1000044 bytes the data is 1000000 and that field
    // 1000036. The rest of the header is kept as generated.
    const quint32 dataBytes = quint32(bytes - 44);
    const QByteArray header = small.left(4) + le32(dataBytes + 36) + small.mid(8, 32) + le32(dataBytes);
    return f.write(header) == header.size();
}

QByteArray noise()
{
    // Asks for 44 bytes more than needed and cuts the header off, so exactly 4 MiB of data remain
    // and no header lands in the middle of a recording.
    return RecordingTree::wavBytes(4 * 1024 * 1024 + 44, 9).mid(44);
}

bool finish(QFile& f)
{
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here
    // although each write reported success.
    f.close();
    return f.error() == QFileDevice::NoError &&
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace

bool writeRecording(const QString& path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !writeHeader(f, bytes))
        return false;
    const QByteArray block = noise();
    qint64 left = bytes - 44;
    // For 10 MiB of data this writes 4, 4 and 2 MiB; a file of just 44 bytes is its header and
    // skips the loop.
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return finish(f);
}

bool writeSparseRecording(const QString& path, qint64 bytes)
{
    constexpr qint64 kStride = 128 * 1024 * 1024;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !writeHeader(f, bytes))
        return false;
    const QByteArray block = noise();
    // Seeking past the end before writing leaves the gap as a hole. A 300 MiB file gets blocks at
    // 44 bytes past 0, 128 and 256 MiB; a block that would cross the end is cut short.
    for (qint64 at = 44; at < bytes; at += kStride) {
        const qint64 n = std::min<qint64>(bytes - at, block.size());
        if (!f.seek(at) || f.write(block.constData(), n) != n)
            return false;
    }
    // The last block usually ends before the size the header promises; resizing adds the closing
    // hole.
    return f.resize(bytes) && finish(f);
}

QString url(const VsftpdServer& server, const QString& path)
{
    return QStringLiteral("ftp://%1/%2").arg(server.address(), path);
}

double timed(const QString& program, const QStringList& args, QByteArray* out)
{
    const TimedRun run = TimedRun::of(program, args, 600000);
    // The output is handed over before success is looked at, so a caller has it for a failed run
    // too.
    if (out)
        *out = run.out;
    return run.ok ? run.seconds : 0;
}

// GNU time reads the peak from the kernel's account of the finished
// process: nothing is sampled, nothing missed.
PeakRun withPeak(const QString& program, const QStringList& args)
{
    PeakRun r;
    QTemporaryFile report;
    if (!report.open())
        return r;
    // The figure goes to a file of its own, so it cannot mix with what the program prints.
    const TimedRun run = TimedRun::of(
        QStringLiteral("/usr/bin/time"), QStringList {"-f", "%M", "-o", report.fileName(), program} + args);
    if (!run.ok)
        return r;
    const QByteArray kib = report.readAll().trimmed();
    bool valid = false;
    // GNU time may put a message ahead of the figure, so the last line is taken. It is in KiB:
    // 20480 gives 20 MiB.
    r.peakMiB = kib.split('\n').last().toDouble(&valid) / 1024.0;
    r.seconds = run.seconds;
    r.ok = valid && r.peakMiB > 0;
    if (!r.ok)
        std::fprintf(stderr, "bench_ftp: no peak memory from /usr/bin/time: %s\n", kib.constData());
    return r;
}

double curlLoop(const VsftpdServer& server, const QStringList& names, const QString& dir)
{
    // One clock runs over the whole loop, so starting each curl process counts as well.
    QElapsedTimer t;
    t.start();
    for (const QString& n : names) {
        if (timed("curl", {"-s", "-S", "--fail", "-o", dir + "/" + n, url(server, "Data/" + n)}) <= 0)
            return 0;
    }
    return Bench::seconds(t);
}

double curlAtOnce(const VsftpdServer& server, const QStringList& names, const QString& dir)
{
    QStringList args {"-s", "-S", "--fail"};
    // curl pairs each -o with a URL in order, so every file needs its own.
    for (const QString& n : names)
        args << "-o" << dir + "/" + n << url(server, "Data/" + n);
    return timed("curl", args);
}

bool copiesHold(const QStringList& paths, const QByteArray& hash)
{
    bool ok = true;
    // A bad copy does not end the loop: the others are still checked and removed, and the next
    // round starts without leftovers.
    for (const QString& p : paths) {
        if (Bench::sha256Of(p) != hash) {
            std::fprintf(stderr, "bench_ftp: %s does not hold the recording\n", qPrintable(p));
            ok = false;
        }
        QFile::remove(p);
    }
    return ok;
}

QStringList pathsIn(const QString& dir, const QStringList& names)
{
    QStringList paths;
    for (const QString& n : names)
        paths << dir + "/" + n;
    return paths;
}

bool sameFiles(const QString& served, const QString& dir, const QStringList& names)
{
    bool ok = true;
    for (const QString& n : names) {
        QFile a(served + "/" + n), b(dir + "/" + n);
        // Both files are read whole into memory, which suits small recordings; for large ones
        // copiesHold compares hashes. A copy that is missing counts as not whole.
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll()) {
            std::fprintf(stderr, "bench_ftp: %s did not arrive whole\n", qPrintable(n));
            ok = false;
        }
        b.close();
        QFile::remove(dir + "/" + n);
    }
    return ok;
}

} // namespace FtpBench
