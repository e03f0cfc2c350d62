// SPDX-License-Identifier: MIT
#pragma once

#include "spectrogramcolourmap.h"

#include <QImage>
#include <QWidget>

#include <vector>

// A spectrogram picture: one column of levels per moment, frequency up,
// a frequency axis on the left, the colour scale in dB on the right and,
// where a time span is set, a time axis below. Each new column is
// coloured into a ring of pixels once; painting copies the ring and a
// change of axis or size colours the kept columns anew.
//
// Scrolling (the default): the picture has one column per pixel of its
// width, the latest at the right. With a fixed column count the columns
// fill the picture from the left and are stretched across it.
class SpectrogramWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SpectrogramWidget(QWidget* parent = nullptr);

    // Columns of binCount levels from 0 Hz to half the sample rate; clears
    // the picture when they differ from the last.
    void setSpectrumFormat(double sampleRate, int binCount);
    double sampleRate() const { return m_sampleRate; }
    int binCount() const { return m_bins; }
    void setFixedColumnCount(int columns);
    void setLogFrequency(bool on);
    bool logFrequency() const { return m_log; }
    void setLevelRange(double minDb, double maxDb);
    // Seconds at the first and at the last column, for the time axis; no
    // axis while both are equal.
    void setTimeSpan(double firstSeconds, double lastSeconds);
    // Scrolling: columns come at this rate, and the time axis counts the
    // seconds back from the latest (0 for none).
    void setScrollRate(double columnsPerSecond);

    void addColumn(const std::vector<float>& levelsDb);
    void clear();
    quint64 columnsAdded() const { return m_added; }
    quint64 paintCount() const { return m_paints; }

    // The picture as shown, one pixel per row and column: in scrolling
    // mode the oldest column at the left.
    QImage picture() const;
    const SpectrogramColourMap& colourMap() const { return m_map; }
    QRect plotRect() const { return m_plot; }
    int rowCount() const { return m_plot.height(); }
    // Rows from 0 at the top (half the sample rate).
    double frequencyOfRow(int row) const;
    int rowOfFrequency(double hz) const;
    // Lowest frequency the log axis shows: the first bin above 0 Hz.
    double lowestLogFrequency() const;

    QSize sizeHint() const override { return {640, 300}; }
    QSize minimumSizeHint() const override { return {240, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void layoutPlot();
    void mapRows();
    void recolourAll();
    void colourColumn(int x, const std::vector<float>& levelsDb);
    int capacity() const;
    bool hasTimeAxis() const;
    // Relative height from 0 (bottom) to 1 (top) of a frequency.
    double heightOf(double hz) const;
    double frequencyAt(double height) const;
    static QString frequencyText(double hz);

    SpectrogramColourMap m_map;
    double m_sampleRate = 0;
    int m_bins = 0;
    bool m_log = false;
    int m_fixedColumns = 0;
    double m_firstSeconds = 0;
    double m_lastSeconds = 0;
    double m_columnsPerSecond = 0;

    // Kept columns, a ring like the picture: slot m_next is the next.
    std::vector<std::vector<float>> m_columns;
    int m_next = 0;
    int m_filled = 0;
    QImage m_image;
    QImage m_scale;
    std::vector<int> m_rowLo;
    std::vector<int> m_rowHi;
    QRect m_plot;
    quint64 m_added = 0;
    quint64 m_paints = 0;
};
