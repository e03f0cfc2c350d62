// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelwavheader.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A WAV file opened for reading together with its parsed header, ready to
// be read second by second.
class PELQTCOMMON_EXPORT PelWavFile : public QFile
{
    Q_OBJECT

public:
    explicit PelWavFile(const QString& fileName);

    // The name it was made with, also once open: it is opened through the
    // descriptor that was looked at, which leaves QFile without a name.
    QString fileName() const override { return m_name; }

    // Whether a symbolic link at the name is followed to its file.
    enum class Links
    {
        Follow,
        Refuse
    };

    // Opens the file read-only and parses its header. Returns the open
    // file (owned by the caller), or null when the file cannot be opened,
    // is not a regular file (a FIFO, a device, a folder: never waited on),
    // is a link that `links` refuses, ends inside the header or is no WAV
    // file of ours; *why then says which, as the end of a sentence after
    // the file's name.
    static PelWavFile* getFile(const QString& fileName, QString* why = nullptr, Links links = Links::Follow);
    // The same, but the file is closed again once its header is read: for
    // callers that describe a file and read no sample of it, which then
    // cost fewer system calls. The samples cannot be read.
    static PelWavFile* readHeader(const QString& fileName, QString* why = nullptr, Links links = Links::Follow);

    PelWavHeader* header() { return &m_header; }
    const PelWavHeader* header() const { return &m_header; }

    // Whole seconds of samples as the header declares them; 0 for a format
    // without bytes per second.
    quint32 length() const;
    // Positions at the given second of the samples.
    bool seekToSec(int seconds);
    // File offset of the first sample byte.
    qint64 dataOffset() const { return m_dataOffset; }
    // The file's size when it was opened.
    qint64 sizeAtOpen() const { return m_size; }

    // Bytes of samples to read: the data chunk's size, except that the size
    // a streaming writer leaves before it knows one reaches to the end of
    // the file. A declared size larger than the file stays as declared;
    // reading then stops at the end of the file.
    qint64 dataBytes() const;
    // A streaming writer left the data size open.
    bool dataSizeOpen() const { return m_header.dataSize() == openDataSize && !m_rf64; }
    // An RF64 file: its sizes are 64-bit, in its ds64 chunk.
    bool isRf64() const { return m_rf64; }
    // A RIFF file larger than its 32-bit sizes can count, whose data size
    // matches the bytes after it but for whole multiples of 4 GiB: the
    // samples are taken to the end of the file.
    bool sizeWrapped() const { return m_wrapped; }
    // The data size as the header declares it (of an RF64 file, 64-bit).
    qint64 declaredDataBytes() const { return m_declaredData; }
    // Reads samples only: never past the data chunk into what follows it.
    qint64 readSamples(char* dst, qint64 maxBytes);
    bool atDataEnd() const;

    // The sample format code; for an extensible format chunk the code of
    // its sub-format, so PCM is 1 whichever way a writer spelt it.
    quint16 formatCode() const { return m_formatCode; }

    // A chunk of the file as its header declares it, and where it starts.
    struct Chunk
    {
        QByteArray code;
        quint32 size;
        qint64 offset;
    };
    // Every chunk found, in file order: those up to `data`, then those
    // after the samples.
    const QList<Chunk>& chunks() const { return m_chunks; }
    // The INFO payload as stored, wherever its list stood; empty without.
    const QByteArray& infoPayload() const { return m_infoPayload; }

    static const quint32 openDataSize = 0xFFFFFFFFu;

private:
    // Looks at the chunks after the samples, taking an INFO list there
    // when the head of the file had none.
    static PelWavFile* load(const QString& fileName, QString* why, Links links, bool keepOpen);
    void readTrailingChunks(int fd);

    PelWavHeader m_header;
    qint64 m_dataOffset = 0;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_declaredData = 0;
    bool m_rf64 = false;
    bool m_wrapped = false;
    quint16 m_formatCode = 0;
    QList<Chunk> m_chunks;
    QByteArray m_infoPayload;
};
