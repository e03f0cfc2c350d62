// SPDX-License-Identifier: MIT
#pragma once

#include "nevstreamcontroller.h"
#include "spectrumanalyser.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class LevelMeterWidget;
class SpectrogramWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

// What a stream sounds like while it runs: the level meter of every
// channel and the scrolling spectrogram of one, fed by a stream
// controller's event headers and data blocks. Samples are only looked at
// once a header has said what they are (a WAV setup); its rate sets the
// spectrogram's frequencies, its scaling and sensitivities the meter's
// dB re 1 uPa.
class LiveSoundPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr double COLUMNS_PER_SECOND = 25.0;
    static constexpr int DEFAULT_FFT_SIZE = 4096;

    explicit LiveSoundPane(QWidget* parent = nullptr);
    ~LiveSoundPane() override;

    // Listens to this controller's stream from now on; nullptr stops
    // listening. The pictures start afresh with the next header.
    void setStreamController(NevStreamController* controller);
    NevStreamController* streamController() const { return m_controller; }

    LevelMeterWidget* levelMeter() const { return m_meter; }
    SpectrogramWidget* spectrogram() const { return m_spectrogram; }
    // Sample frames looked at since the last controller was set.
    quint64 framesReceived() const { return m_frames; }
    // The channel the spectrogram shows, from 0.
    int spectrogramChannel() const;
    void setSpectrogramChannel(int channel);
    void setFftSize(int size);
    void setLogFrequency(bool on);

    // The stream has ended: the meter shows no level it no longer hears.
    void streamStopped();

    void handleEventHeader(std::shared_ptr<NevStreamEventHeaderPayload> header);
    void handleStreamData(std::shared_ptr<NevStreamDataPayload> payload);

private:
    void restart();
    void configureAnalyser();
    void setChannelCount(int channels);
    void applyCalibrations();

    QPointer<NevStreamController> m_controller;
    LevelMeterWidget* m_meter;
    SpectrogramWidget* m_spectrogram;
    QLabel* m_format;
    QComboBox* m_channel;
    QComboBox* m_fftSize;
    QComboBox* m_window;
    QCheckBox* m_log;
    QSpinBox* m_floor;

    SpectrumAnalyser m_analyser;
    SpectrumAnalyser::ColumnSink m_sink;
    std::shared_ptr<NevStreamEventHeaderPayload> m_header;
    double m_sampleRate = 0;
    bool m_hasSamples = false;
    std::vector<float> m_samples;
    quint64 m_frames = 0;
};
