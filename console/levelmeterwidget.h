// SPDX-License-Identifier: MIT
#pragma once

#include "levelmeter.h"
#include "soundcalibration.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <vector>

// A bar per channel: the RMS level, the peak above it and the hold mark,
// on a dBFS scale, with the figures beside it in dBFS and, where the
// channel's calibration is known, in dB re 1 uPa. The readings move on a
// timer of their own, so they fall when the samples stop.
class LevelMeterWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int REFRESH_MS = 50;
    static constexpr double SCALE_MIN_DB = -120.0;

    explicit LevelMeterWidget(QWidget* parent = nullptr);

    // Forgets every level and calibration.
    void setChannelCount(int channels);
    int channelCount() const { return m_meter.channelCount(); }
    void setCalibration(int channel, const SoundCalibration& calibration);
    SoundCalibration calibration(int channel) const;

    void addSamples(int channel, const float* samples, size_t count) { m_meter.addSamples(channel, samples, count); }
    const LevelMeter& meter() const { return m_meter; }
    // The figures of one channel (from 0), as shown.
    QString channelText(int channel) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    int rowHeight() const;

    LevelMeter m_meter;
    std::vector<SoundCalibration> m_calibrations;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
