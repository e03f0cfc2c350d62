// SPDX-License-Identifier: MIT
#include "recordingtree.h"

#include "nevutil.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <sys/stat.h>

// Builds a folder of recordings for an FTP server to serve and reads them back for comparison.
// addRecordings makes a series through addRecording, which names each file by its start time. A
// WAV file comes from the fixture tool if that works, otherwise from wavBytes through addFile;
// other files get a short text. The server runs as another user, so folders are opened up here and
// each file is made readable to all when it is added.
RecordingTree::RecordingTree(const QString& root, bool withDataDir)
    : m_root(root)
{
    if (withDataDir)
        QDir(root).mkpath(QStringLiteral("Data"));
    openUp(root);
}

void RecordingTree::openUp(const QString& path)
{
    // Every folder from the temporary directory down must be searchable by
    // the server's unprivileged user.
    QDir dir(path);
    ::chmod(QFile::encodeName(dir.absolutePath()).constData(), 0755);
    // Listed after the chmod, which also gives the owner the right to read the folder.
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& s : subs)
        openUp(dir.filePath(s));
}

QString RecordingTree::recordingName(const QString& prefixAndSerial, const QDateTime& utc, const QString& ext)
{
    const time_t t = time_t(utc.toSecsSinceEpoch());
    // ABC1234 is passed on as "ABC1234_". The extension is added as it is, so it must bring its
    // dot.
    return QString::fromStdString(NevUtil::dateTimeFname((prefixAndSerial + "_").toStdString(), t)) + ext;
}

QByteArray RecordingTree::wavBytes(qint64 bytes, quint32 seed)
{
    // 44 bytes are the header, and the rest is rounded down to whole 16-bit samples: 1001 gives
    // 956 bytes of data and a file of 1000. Less than 44 still gives a full header.
    const qint64 dataBytes = qMax<qint64>(0, bytes - 44) & ~qint64(1);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    // WAV numbers are little-endian, whatever the machine's own order.
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count.
    u32(quint32(36 + dataBytes));
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(96000); // sample rate
    // 96000 samples of 2 bytes in one channel.
    u32(192000); // bytes per second
    // Bytes per frame, followed by bits per sample.
    u16(2);
    u16(16);
    out.append("data");
    u32(quint32(dataBytes));
    // Noise from a small generator: every byte value turns up, including
    // CR and LF, which a text-mode transfer would mangle.
    quint32 x = seed * 2654435761u + 1;
    const int start = out.size();
    out.resize(int(start + dataBytes));
    // Taken after resize, which may move the buffer.
    char* p = out.data() + start;
    for (qint64 i = 0; i < dataBytes; ++i) {
        // These shifts would keep a state of zero at zero for good; the 1 added at the start lets
        // seed 0 begin at 1.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = char(x & 0xFF);
    }
    return out;
}

// The recorders' own kind of file, from the fixture tool when it is built:
// prefix, four-digit serial, LIST/INFO chunk, 16-bit noise at 96 kHz.
static bool writeWithFixture(
    const QString& dir, const QString& prefixAndSerial, const QDateTime& utc, qint64 bytes, const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^([A-Z]{3})(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(prefixAndSerial);
    const QString tool = qEnvironmentVariable("VANTOR_BIN_DIR") + QStringLiteral("/wavfixture");
    // False here or below is no error for the caller, which then writes the file itself.
    if (!m.hasMatch() || !QFileInfo(tool).isExecutable())
        return false;
    QProcess p;
    // left(19) keeps date and time to the second and drops the zone suffix. A frame is 2 bytes,
    // after 252 are taken off: 100252 asks for 50000 frames, and a small size for one.
    p.start(tool,
        {"--out", dir, "--prefix", m.captured(1), "--serial", m.captured(2), "--start",
            utc.toString(Qt::ISODate).left(19), "--rate", "96000", "--bits", "16", "--signal", "noise", "--frames",
            QString::number(qMax<qint64>(1, (bytes - 252) / 2))});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return false;
    // The tool chooses the file name itself, so success also means that it matches the name the
    // caller will return.
    return QFileInfo(dir + QLatin1Char('/') + name).isFile();
}

QString RecordingTree::addRecording(
    const QString& prefixAndSerial, const QDateTime& utc, qint64 bytes, const QString& ext)
{
    QString name = recordingName(prefixAndSerial, utc, ext);
    if (ext == QLatin1String(".wav") && writeWithFixture(dataDir(), prefixAndSerial, utc, bytes, name)) {
        QFile(dataDir() + QLatin1Char('/') + name)
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return name;
    }
    // Seeded from the name, so that recordings differ in content and not only in name.
    const quint32 seed = quint32(qHash(name));
    // For any other extension the requested size is ignored.
    addFile(name, ext == QLatin1String(".wav") ? wavBytes(bytes, seed) : QByteArray("recording notes\n"));
    return name;
}

QStringList RecordingTree::addRecordings(
    const QString& prefixAndSerial, const QDateTime& first, int count, int stepSecs, qint64 bytes)
{
    QStringList names;
    // Starts lie stepSecs apart, and each file asks for one byte more than the last. Samples are 2
    // bytes, so from 1000 wavBytes makes 1000, 1000, 1002.
    for (int k = 0; k < count; ++k)
        names << addRecording(prefixAndSerial, first.addSecs(qint64(k) * stepSecs), bytes + k);
    return names;
}

QString RecordingTree::addFile(const QString& name, const QByteArray& contents)
{
    QFile f(dataDir() + QLatin1Char('/') + name);
    // Opening for writing empties a file of the same name, so adding it again replaces it.
    if (f.open(QIODevice::WriteOnly))
        f.write(contents);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return name;
}

QByteArray RecordingTree::contents(const QString& name) const
{
    QFile f(dataDir() + QLatin1Char('/') + name);
    // A missing file and an empty one give the same result.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
