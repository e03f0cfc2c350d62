// SPDX-License-Identifier: MIT
#include "levelmeterwidget.h"

#include <QPainter>

#include <algorithm>

namespace {

// Shows a LevelMeter as one row of bar and figures per channel, and makes its time pass. While
// there are channels a timer calls tick(), which advances the meter by the time measured since the
// last call and asks for a repaint; painting only reads the levels. The meter and the calibrations
// are sized together in setChannelCount(). Figures at the meter's floor are written as -inf.
QString db(double v)
{
    return v <= LevelMeter::FLOOR_DB ? QStringLiteral("-inf") : QString::number(v, 'f', 1);
}

} // namespace

LevelMeterWidget::LevelMeterWidget(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_timer.setInterval(REFRESH_MS);
    connect(&m_timer, &QTimer::timeout, this, &LevelMeterWidget::tick);
}

void LevelMeterWidget::setChannelCount(int channels)
{
    m_meter.setChannelCount(channels);
    // Earlier calibrations are dropped even if the count stays the same, so setCalibration() must
    // be called after this.
    m_calibrations.assign(size_t(std::max(0, channels)), SoundCalibration());
    if (channels > 0) {
        m_clock.start();
        m_timer.start();
    } else {
        m_timer.stop();
    }
    updateGeometry();
    update();
}

void LevelMeterWidget::setCalibration(int channel, const SoundCalibration& calibration)
{
    if (channel >= 0 && size_t(channel) < m_calibrations.size())
        m_calibrations[size_t(channel)] = calibration;
}

SoundCalibration LevelMeterWidget::calibration(int channel) const
{
    return channel >= 0 && size_t(channel) < m_calibrations.size() ? m_calibrations[size_t(channel)]
                                                                   : SoundCalibration();
}

void LevelMeterWidget::tick()
{
    // Uses the time really passed, not the timer's interval: a tick that comes after 80 ms
    // advances the meter by 0.08 s, so a late timer does not slow the fall.
    m_meter.advance(double(m_clock.restart()) / 1000.0);
    update();
}

QString LevelMeterWidget::channelText(int channel) const
{
    const LevelMeter::Reading r = m_meter.reading(channel);
    QString text = QStringLiteral("peak %1, RMS %2 dBFS").arg(db(r.peakDb), db(r.rmsDb));
    const SoundCalibration c = calibration(channel);
    // Pressure figures need a calibration and a peak above the floor. The RMS level can still be
    // on the floor then and is tested by itself.
    if (c.hasPressure() && r.peakDb > LevelMeter::FLOOR_DB)
        text += QString::fromUtf8("   peak %1, RMS %2 dB re 1 \u00b5Pa")
                    .arg(QString::number(c.pressureDb(r.peakDb), 'f', 1),
                        r.rmsDb > LevelMeter::FLOOR_DB ? QString::number(c.pressureDb(r.rmsDb), 'f', 1)
                                                       : QStringLiteral("-inf"));
    return text;
}

int LevelMeterWidget::rowHeight() const
{
    return fontMetrics().height() + 6;
}

QSize LevelMeterWidget::sizeHint() const
{
    return {640, minimumSizeHint().height()};
}

QSize LevelMeterWidget::minimumSizeHint() const
{
    return {240, rowHeight() * std::max(1, channelCount()) + 4};
}

void LevelMeterWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    // Both text widths are measured on long sample texts, not on the current figures, so the bars
    // line up and do not move as the levels change.
    const int label = fm.horizontalAdvance(QStringLiteral("Ch 000")) + 6;
    const int figures = fm.horizontalAdvance(QString::fromUtf8(
                            "peak -100.0, RMS -100.0 dBFS   peak 200.0, RMS 200.0 dB re 1 \u00b5Pa")) +
        6;
    const int barWidth = std::max(40, width() - label - figures - 8);
    const int h = rowHeight();
    // Maps a level to a pixel, with levels off the scale held at its ends. If the scale began at
    // -60 dB, -15 dB would lie at 45 / 60 = 0.75 of the bar.
    auto xOf = [&](double v) {
        const double f = (std::clamp(v, SCALE_MIN_DB, 0.0) - SCALE_MIN_DB) / -SCALE_MIN_DB;
        return label + int(f * barWidth);
    };
    if (channelCount() == 0) {
        p.setPen(palette().windowText().color());
        p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tr("No stream"));
        return;
    }
    for (int ch = 0; ch < channelCount(); ++ch) {
        const LevelMeter::Reading r = m_meter.reading(ch);
        const int top = 2 + ch * h;
        const QRect bar(label, top + 2, barWidth, h - 4);
        p.fillRect(bar, QColor(32, 32, 32));
        // Green up to -12 dB, amber to -3 dB, red above: room left before clipping.
        const int peakX = xOf(r.peakDb);
        // Spans the whole bar, not just the filled part, so a colour stands for the same level
        // however high the peak is.
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0.0, QColor(40, 170, 60));
        g.setColorAt((-12.0 - SCALE_MIN_DB) / -SCALE_MIN_DB, QColor(40, 170, 60));
        g.setColorAt((-3.0 - SCALE_MIN_DB) / -SCALE_MIN_DB, QColor(230, 180, 30));
        g.setColorAt(1.0, QColor(220, 40, 30));
        p.fillRect(QRect(bar.left(), bar.top(), peakX - bar.left(), bar.height()), QBrush(g));
        p.fillRect(QRect(bar.left(), bar.top() + bar.height() / 4, xOf(r.rmsDb) - bar.left(), bar.height() / 2),
            QColor(255, 255, 255, 110));
        // A mark at or below the start of the scale would only stick to the left edge, so it is
        // left out.
        if (r.heldPeakDb > SCALE_MIN_DB) {
            const int holdX = xOf(r.heldPeakDb);
            p.fillRect(QRect(holdX - 1, bar.top(), 2, bar.height()), Qt::white);
        }
        p.setPen(palette().windowText().color());
        p.drawText(QRect(0, top, label - 4, h), Qt::AlignRight | Qt::AlignVCenter, tr("Ch %1").arg(ch + 1));
        p.drawText(QRect(bar.right() + 8, top, figures, h), Qt::AlignLeft | Qt::AlignVCenter, channelText(ch));
    }
}
