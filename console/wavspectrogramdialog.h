// SPDX-License-Identifier: MIT
#pragma once

#include "spectrumanalyser.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>
#include <vector>

class PelWavFile;
class SpectrogramWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

// The spectrogram of a whole WAV file in one picture, one channel at a
// time. The file is read a few columns at a time between events, so a
// long recording fills the picture from the left while the window stays
// usable; each column averages a few transforms spread over its stretch
// of the file rather than reading all of it.
class WavSpectrogramDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MAX_COLUMNS = 1000;
    static constexpr int FFT_SIZE = 4096;
    static constexpr int MAX_TRANSFORMS_PER_COLUMN = 8;

    explicit WavSpectrogramDialog(const QString& wavPath, QWidget* parent = nullptr);
    ~WavSpectrogramDialog() override;

    QString wavPath() const { return m_path; }
    // Empty while the file reads well.
    QString errorText() const { return m_error; }
    bool isComplete() const { return m_file && m_column >= m_columns; }
    SpectrogramWidget* spectrogram() const { return m_spectrogram; }
    double sampleRate() const;
    int channelCount() const { return m_channels; }
    void setChannel(int channel);
    void setLogFrequency(bool on);

signals:
    // The whole picture is there.
    void pictureComplete();

private:
    bool openFile();
    void restart();
    void analyseSome();
    bool readAt(qint64 frame, float* out);
    void fail(const QString& text);

    QString m_path;
    std::unique_ptr<PelWavFile> m_file;
    QString m_error;
    SpectrogramWidget* m_spectrogram;
    QLabel* m_info;
    QComboBox* m_channel;
    QCheckBox* m_log;
    QProgressBar* m_progress;

    SpectrumAnalyser m_analyser;
    int m_channels = 0;
    int m_bytes = 0;
    bool m_float = false;
    int m_blockAlign = 0;
    qint64 m_frames = 0;
    int m_columns = 0;
    int m_column = 0;
    quint64 m_generation = 0;
    std::vector<char> m_raw;
    std::vector<float> m_samples;
    std::vector<float> m_levels;
};
