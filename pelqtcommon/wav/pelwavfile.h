#pragma once

#include "pelwavheader.h"

#include <QFile>
#include <QString>

// A WAV file opened for reading together with its parsed header, ready to
// be read second by second.
class PelWavFile : public QFile
{
    Q_OBJECT

public:
    explicit PelWavFile(QString fileName);

    // Opens the file read-only and parses its header. Returns the open
    // file (owned by the caller), or null when the file cannot be opened,
    // ends inside the header or is no WAV file of ours.
    static PelWavFile* getFile(QString fileName);

    PelWavHeader* header() { return &m_header; }
    const PelWavHeader* header() const { return &m_header; }

    // Whole seconds of samples as the header declares them; 0 for a format
    // without bytes per second.
    quint32 length() const;
    // Positions at the given second of the samples.
    bool seekToSec(int seconds);
    // File offset of the first sample byte.
    qint64 dataOffset() const { return m_dataOffset; }

private:
    PelWavHeader m_header;
    qint64 m_dataOffset = 0;
};
