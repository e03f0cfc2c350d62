// SPDX-License-Identifier: MIT
#include "wavtestutil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstring>

// Hands WAV files to outside programs and returns what those make of them, so a test need not rely
// on the code that wrote the file. The sox helpers go through run(), which gives back both trimmed
// text and the raw bytes, or check the exit of a process of their own. The Python checks share
// runCheck(), which picks an interpreter with pythonWithNumpy(), takes the scripts from
// VANTOR_SOURCE_DIR and turns their output into a map. Only infoText() and descriptorOf() look for
// themselves, at the head of a file and at /proc.
QString run(const QString& program, const QStringList& args, QByteArray* out)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    const QByteArray bytes = p.readAllStandardOutput();
    if (out)
        *out = bytes;
    return QString::fromLocal8Bit(bytes).trimmed();
}

QByteArray soxAligned(const QStringList& inputs, const QList<int>& delays, int bits)
{
    // No dither: the samples pass sox's 32-bit pipes and come back as they were.
    QStringList args {"-D"};
    // sox refuses to merge a single input, so the option is added from two inputs on.
    if (inputs.size() > 1)
        args << "-M";
    // Each input is a sox command of its own, read through a pipe. "pad 12s" puts 12 samples of
    // silence in front; an input without an entry in delays gets 0.
    for (int i = 0; i < inputs.size(); ++i)
        args << QString("|sox %1 -p pad %2s").arg(inputs[i]).arg(delays.value(i));
    args << "-t"
         << "raw"
         << "-e"
         << "signed-integer"
         << "-b" << QString::number(bits) << "-";
    QByteArray raw;
    run("sox", args, &raw);
    return raw;
}

bool soxSilence(const QString& path, int rate, int bits)
{
    QProcess p;
    // A sine at volume 0 is silence of exactly the length synth is given; -D keeps dither from
    // putting noise into it.
    p.start("sox",
        {"-D", "-r", QString::number(rate), "-c", "1", "-n", "-b", QString::number(bits), path, "synth", "1", "sine",
            "100", "vol", "0"});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray soxSigned(const QString& path, int bits)
{
    QByteArray raw;
    run("sox", {path, "-t", "raw", "-e", "signed-integer", "-b", QString::number(bits), "-"}, &raw);
    return raw;
}

QByteArray infoText(const QString& wavPath, const char* code)
{
    QFile f(wavPath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray head = f.read(4096);
    // An entry is a four-byte id, a four-byte size and the text: with the id at byte 36, the size
    // is at 40 and the text starts at 44.
    const int at = head.indexOf(code);
    if (at < 0)
        return QByteArray();
    quint32 size = 0;
    std::memcpy(&size, head.constData() + at + 4, 4);
    return head.mid(at + 8, int(size));
}

int descriptorOf(const QString& path)
{
    const QDir fds("/proc/self/fd");
    // The entries are links named by descriptor number. The target is compared as text, so path
    // must be absolute and free of links itself.
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFileInfo(fds.filePath(entry)).symLinkTarget() == path)
            return entry.toInt();
    }
    return -1;
}

bool recorderWav(const QString& path, const QStringList& options)
{
    QProcess p;
    p.start("python3",
        QStringList {qEnvironmentVariable("VANTOR_SOURCE_DIR") + "/tests/support/recwav.py", path} + options);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString pythonWithNumpy()
{
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess p;
        p.start(python, {"-c", "import numpy"});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return QString();
}

namespace {

// Runs one of the checking scripts beside this file with a Python that has
// numpy and reads the key=value pairs it prints.
QMap<QString, QString> runCheck(const QString& script, const QStringList& args)
{
    QMap<QString, QString> out;
    const QString python = pythonWithNumpy();
    if (python.isEmpty()) {
        qWarning("no python3 with numpy (tools/dev/setup installs python3-numpy)");
        return out;
    }
    QProcess p;
    p.start(python, QStringList {qEnvironmentVariable("VANTOR_SOURCE_DIR") + "/tests/support/" + script} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << script << p.readAllStandardError();
        return out;
    }
    // "rate=4000 frames=8000" gives two entries. Only the first equals sign divides a field, and a
    // field without a key is dropped.
    for (const QString& field : QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(' ')) {
        const int eq = field.indexOf('=');
        if (eq > 0)
            out.insert(field.left(eq), field.mid(eq + 1));
    }
    return out;
}

} // namespace

QMap<QString, QString> checkSamples(const QString& wavPath, const QString& signal)
{
    return runCheck("samplecheck.py", {wavPath, "--signal", signal});
}

QMap<QString, QString> checkMerged(const QStringList& merged, qint64 t0, const QMap<int, QStringList>& inputs)
{
    QStringList args = merged;
    args << "--t0" << QString::number(t0);
    // Each file gets its own --input, as "2=/tmp/a.wav"; a channel with two files gives two of
    // them.
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        for (const QString& path : it.value())
            args << "--input" << QString::number(it.key()) + "=" + path;
    }
    return runCheck("mergecheck.py", args);
}
