// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A directory served as a recorder's file service: root/Data holds the
// recordings, named prefix and serial, "_", UTC date, "_", time.
class RecordingTree
{
public:
    // root must exist; Data is created inside it, readable by the server's
    // anonymous user.
    explicit RecordingTree(const QString& root, bool withDataDir = true);

    QString root() const { return m_root; }
    QString dataDir() const { return m_root + QStringLiteral("/Data"); }

    // A mono 16-bit WAV recording of about `bytes` bytes, written by the
    // fixture tool when it is built; returns its name.
    QString addRecording(const QString& prefixAndSerial, const QDateTime& utc, qint64 bytes = 4096,
        const QString& ext = QStringLiteral(".wav"));
    // count recordings stepSecs apart from first on, the k-th of bytes + k
    // bytes; returns their names.
    QStringList addRecordings(
        const QString& prefixAndSerial, const QDateTime& first, int count, int stepSecs, qint64 bytes);
    // Any file in Data.
    QString addFile(const QString& name, const QByteArray& contents);
    QByteArray contents(const QString& name) const;

    static QString recordingName(
        const QString& prefixAndSerial, const QDateTime& utc, const QString& ext = QStringLiteral(".wav"));
    // RIFF/WAVE header followed by samples that differ from file to file.
    static QByteArray wavBytes(qint64 bytes, quint32 seed);
    // Makes a directory tree readable for a server that drops its privileges.
    static void openUp(const QString& path);

private:
    QString m_root;
};
