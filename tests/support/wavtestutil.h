// SPDX-License-Identifier: MIT
#pragma once

// Looking at WAV files from outside the classes that write them.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// What a command-line tool (soxi, sox, sndfile-info) prints on standard
// output, trimmed; the bytes as they came in out.
QString run(const QString& program, const QStringList& args, QByteArray* out = nullptr);

// The reference for a merge by true time: what sox makes of the inputs,
// each delayed by its number of samples and merged (shorter ones padded
// with silence to the longest), as signed samples of the given width. sox
// cannot tell the format of a pipe of a few samples: give it inputs of a
// few hundred samples at least.
QByteArray soxAligned(const QStringList& inputs, const QList<int>& delays, int bits);
// A second of silence at that rate and width, made by sox at path: what
// stands in for a channel without a file in the reference.
bool soxSilence(const QString& path, int rate, int bits);
// A file's samples decoded the same way.
QByteArray soxSigned(const QString& path, int bits);

// The text of one entry of a file's information list ("IART", "ICMT", ...),
// or nothing where the head of the file has no such entry.
QByteArray infoText(const QString& wavPath, const char* code);

// Writes a WAV file with tests/support/recwav.py (recorder layouts that
// the project's own writers never produce); options as that script takes.
bool recorderWav(const QString& path, const QStringList& options = {});

// The descriptor through which this process has path open, or -1.
int descriptorOf(const QString& path);

// A Python 3 that has numpy (Debian's python3-numpy; a python3 found
// first on PATH may lack it), or an empty string when none has.
QString pythonWithNumpy();

// What tests/support/samplecheck.py finds in a file logged from the
// recorder simulator's counter or sine signal: "rate", "channels", "bits",
// "frames", "first" (the stream's sample number of frame 0), "wrong"
// (samples that differ from the simulator's, as wave and numpy read
// them), "sox_wrong" (as sox decodes them), "peak" and "freq" (sox's
// stat). Empty when the script could not run.
QMap<QString, QString> checkSamples(const QString& wavPath, const QString& signal = QStringLiteral("counter"));

// What tests/support/mergecheck.py finds in merged files of the simulator's
// counter signal, each recorder's clock started at t0 (its
// streamStartTime): "wrong" (samples neither silence nor the recorder's at
// that moment, as wave and numpy read them), "sox_wrong", "tail_silent",
// "frames", and per channel K "present_K" and "input_K" (samples of channel
// K in the merged files and in its inputs, here 1-based channel: files).
// Empty when the script could not run.
QMap<QString, QString> checkMerged(const QStringList& merged, qint64 t0, const QMap<int, QStringList>& inputs);
