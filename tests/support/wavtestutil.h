#pragma once

// Looking at WAV files from outside the classes that write them.

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a command-line tool (soxi, sox, sndfile-info) prints on standard
// output, trimmed; the bytes as they came in out.
QString run(const QString& program, const QStringList& args, QByteArray* out = nullptr);

// The text of one entry of a file's information list ("IART", "ICMT", ...),
// or nothing where the head of the file has no such entry.
QByteArray infoText(const QString& wavPath, const char* code);

// Writes a WAV file with tests/support/recwav.py (recorder layouts that
// the project's own writers never produce); options as that script takes.
bool recorderWav(const QString& path, const QStringList& options = {});

// The descriptor through which this process has path open, or -1.
int descriptorOf(const QString& path);
