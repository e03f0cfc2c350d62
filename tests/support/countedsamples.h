// SPDX-License-Identifier: MIT
#pragma once

// What readers other than ours find in a mono 24-bit little-endian file of
// the simulator's counter signal: every sample one more than the last.

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

// A simulated recorder sending that signal, for the simulator's fleet;
// keys adds to it or overrides.
inline QJsonObject countingRecorder(int serial, const QString& ip, int rate, QJsonObject keys = {})
{
    const QJsonObject base {{"serial", serial}, {"type", 5}, {"ip", ip}, {"mask", "255.0.0.0"}, {"streamRate", rate},
        {"streamBits", 24}, {"streamByteOrder", "little"}, {"streamSignal", "counter"}};
    for (auto it = base.begin(); it != base.end(); ++it) {
        if (!keys.contains(it.key()))
            keys.insert(it.key(), it.value());
    }
    return keys;
}

// The WAV files in a folder, in the order of their names.
inline QStringList wavFilesIn(const QString& dir)
{
    QStringList out;
    for (const QString& f : QDir(dir).entryList({"*.wav"}, QDir::Files, QDir::Name))
        out << QDir(dir).filePath(f);
    return out;
}

struct Counted
{
    int rate = 0;
    qint64 frames = -1;
    qint64 first = -1;
    qint64 wrong = -1; // samples that are not first + their index
};

// As Python's wave module reads the file.
inline Counted readWithPython(const QString& path)
{
    static const char script[] = "import sys, wave\n"
                                 "w = wave.open(sys.argv[1], 'rb')\n"
                                 "assert w.getsampwidth() == 3 and w.getnchannels() == 1\n"
                                 "n = w.getnframes()\n"
                                 "b = w.readframes(n)\n"
                                 "v = [b[i] | b[i + 1] << 8 | b[i + 2] << 16 for i in range(0, len(b), 3)]\n"
                                 "first = v[0] if v else -1\n"
                                 "wrong = sum(1 for i, x in enumerate(v) if x != (first + i) & 0xFFFFFF) + n - len(v)\n"
                                 "print(w.getframerate(), n, first, wrong)\n";
    QProcess py;
    py.start("python3", {"-c", script, path});
    Counted c;
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning() << "python3:" << py.readAllStandardError();
        return c;
    }
    // Trimmed, or the last field keeps its line break and reads as 0.
    const QStringList f = QString::fromLocal8Bit(py.readAllStandardOutput()).trimmed().split(' ');
    c.rate = f.value(0).toInt();
    c.frames = f.value(1).toLongLong();
    c.first = f.value(2).toLongLong();
    c.wrong = f.value(3).toLongLong();
    return c;
}

// As sox reads the samples (it gives no rate here).
inline Counted readWithSox(const QString& path)
{
    QProcess sox;
    sox.start("sox", {path, "-t", "raw", "-e", "signed-integer", "-b", "24", "-L", "-"});
    Counted c;
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0) {
        qWarning() << "sox:" << sox.readAllStandardError();
        return c;
    }
    const QByteArray b = sox.readAllStandardOutput();
    c.frames = b.size() / 3;
    c.wrong = 0;
    for (qint64 i = 0; i < c.frames; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + 3 * i;
        const qint64 v = p[0] | p[1] << 8 | p[2] << 16;
        if (i == 0)
            c.first = v;
        else if (v != ((c.first + i) & 0xFFFFFF))
            ++c.wrong;
    }
    return c;
}
