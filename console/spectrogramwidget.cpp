// SPDX-License-Identifier: MIT
#include "spectrogramwidget.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Draws a spectrogram from columns of levels, with frequency, time and colour scales around it.
// The columns sit in a ring whose indices match the x positions of an image, so a new column
// recolours one strip only. With a fixed column count the ring fills once from the left; otherwise
// it is as wide as the plot and wraps, with m_next at the oldest column once full. layoutPlot
// sizes ring and image, mapRows assigns bins to pixel rows, and recolourAll redraws the image from
// the stored levels, so it has to run after the other two.
constexpr int SCALE_WIDTH = 12;
constexpr int GAP = 4;

// 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw)
{
    // Zero, negative and NaN input would break the logarithm, so they get a step of 1.
    if (!(raw > 0))
        return 1;
    // For raw = 30 the power is 10; 10 and 20 are too small, so the step is 50.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return m * p;
    return 10 * p;
}

QString number(double v)
{
    // Display text only: QString::number never follows the locale.
    return QString::number(v, 'g', 4);
}

} // namespace

SpectrogramWidget::SpectrogramWidget(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole widget itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, and the level tooltip would
    // not follow a plain hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SpectrogramWidget::setSpectrumFormat(double sampleRate, int binCount)
{
    if (sampleRate == m_sampleRate && binCount == m_bins)
        return;
    m_sampleRate = sampleRate;
    m_bins = std::max(0, binCount);
    // Stored columns have the old bin count and can't be drawn with the new row map, so they are
    // dropped.
    clear();
    mapRows();
}

void SpectrogramWidget::setFixedColumnCount(int columns)
{
    m_fixedColumns = std::max(0, columns);
    layoutPlot();
}

void SpectrogramWidget::setLogFrequency(bool on)
{
    if (on == m_log)
        return;
    m_log = on;
    // The bins behind each row change with the axis, so the map is rebuilt before the stored
    // columns are coloured again.
    mapRows();
    recolourAll();
}

void SpectrogramWidget::setLevelRange(double minDb, double maxDb)
{
    m_map.setRange(minDb, maxDb);
    // The colour scale and the stored columns both depend on the range; layoutPlot renews the two.
    layoutPlot();
}

void SpectrogramWidget::setTimeSpan(double firstSeconds, double lastSeconds)
{
    const bool axis = hasTimeAxis();
    m_firstSeconds = firstSeconds;
    m_lastSeconds = lastSeconds;
    // Showing or hiding the axis changes the bottom margin and with it the plot's height; new
    // times on an axis already there need only a repaint.
    if (axis != hasTimeAxis())
        layoutPlot();
    else
        update();
}

void SpectrogramWidget::setScrollRate(double columnsPerSecond)
{
    m_columnsPerSecond = std::max(0.0, columnsPerSecond);
    layoutPlot();
}

bool SpectrogramWidget::hasTimeAxis() const
{
    return m_firstSeconds != m_lastSeconds || (m_fixedColumns == 0 && m_columnsPerSecond > 0);
}

void SpectrogramWidget::clear()
{
    // Only the contents of each column go. The ring keeps its length, which addColumn uses as its
    // divisor.
    for (auto& c : m_columns)
        c.clear();
    m_next = 0;
    m_filled = 0;
    m_added = 0;
    m_image.fill(m_map.colourOfLevel(0));
    update();
}

int SpectrogramWidget::capacity() const
{
    return m_fixedColumns > 0 ? m_fixedColumns : std::max(1, m_plot.width());
}

void SpectrogramWidget::resizeEvent(QResizeEvent*)
{
    layoutPlot();
}

void SpectrogramWidget::layoutPlot()
{
    const QFontMetrics fm = fontMetrics();
    const int left = fm.horizontalAdvance(QStringLiteral("256.5 kHz")) + GAP * 2;
    const int right = SCALE_WIDTH + GAP * 5 + fm.horizontalAdvance(QStringLiteral("-200 dB"));
    const int top = fm.height() / 2 + 1;
    const int bottom = (hasTimeAxis() ? fm.height() + GAP : 0) + fm.height() / 2 + 1;
    const QRect plot = rect().adjusted(left, top, -right, -bottom);
    const QRect old = m_plot;
    // A widget too small for its margins still gets a plot of one pixel, so capacity and image
    // sizes stay above zero.
    m_plot = plot.isValid() ? plot : QRect(left, top, 1, 1);

    // Keep the latest columns that still fit.
    const int cap = capacity();
    if (int(m_columns.size()) != cap) {
        std::vector<std::vector<float>> kept(static_cast<size_t>(cap));
        const int keep = std::min(m_filled, cap);
        const int had = int(m_columns.size());
        for (int i = 0; i < keep; ++i) {
            // Unrolls the scrolling ring with the oldest kept column first: with 5 places, m_next
            // = 2 and 3 to keep, it takes indices 4, 0 and 1. A fixed plot does not wrap, so its
            // indices carry over as they are.
            const int from = m_fixedColumns > 0 ? i : ((m_next - keep + i) % had + had) % had;
            kept[size_t(i)] = std::move(m_columns[size_t(from)]);
        }
        m_columns = std::move(kept);
        m_filled = keep;
        // When the kept columns fill the ring, the next one goes to index 0, over the oldest.
        m_next = keep % cap;
    }
    if (m_image.width() != cap || m_image.height() != m_plot.height())
        m_image = QImage(cap, m_plot.height(), QImage::Format_RGB32);

    m_scale = QImage(1, m_plot.height(), QImage::Format_RGB32);
    for (int y = 0; y < m_scale.height(); ++y) {
        // Row 0 is the loudest. Sampling at the row's centre, 100 rows give level 254 at the top
        // and 1 at the bottom.
        const int level = int((1.0 - (y + 0.5) / m_scale.height()) * SpectrogramColourMap::LEVELS);
        m_scale.setPixel(0, y, m_map.colourOfLevel(std::clamp(level, 0, SpectrogramColourMap::LEVELS - 1)));
    }
    // The row map depends on the height but not on the width, so a change of width alone leaves it
    // valid. The size test covers a map not built yet.
    if (old.height() != m_plot.height() || m_rowLo.size() != size_t(m_plot.height()))
        mapRows();
    recolourAll();
}

double SpectrogramWidget::lowestLogFrequency() const
{
    // Zero has no logarithm, so the log axis starts one bin spacing up, but not below 1 Hz: 48000
    // Hz with 513 bins starts at 46.875 Hz.
    return m_bins > 1 ? std::max(1.0, m_sampleRate / 2 / (m_bins - 1)) : 1.0;
}

double SpectrogramWidget::heightOf(double hz) const
{
    const double top = m_sampleRate / 2;
    if (!(top > 0))
        return 0;
    if (!m_log)
        return hz / top;
    const double low = lowestLogFrequency();
    if (!(top > low))
        return 0;
    // The floor on hz keeps the logarithm finite at 0 Hz; such frequencies come out negative,
    // below the plot. From 10 to 1000 Hz, 100 Hz lies at 0.5.
    return std::log(std::max(hz, low * 1e-3) / low) / std::log(top / low);
}

double SpectrogramWidget::frequencyAt(double height) const
{
    const double top = m_sampleRate / 2;
    if (!m_log)
        return height * top;
    const double low = lowestLogFrequency();
    // The inverse of heightOf on the log axis: height 0 gives the lowest frequency and height 1
    // half the sample rate.
    return low * std::pow(top / low, height);
}

double SpectrogramWidget::frequencyOfRow(int row) const
{
    const int rows = m_plot.height();
    return rows > 0 ? frequencyAt(1.0 - (row + 0.5) / rows) : 0;
}

int SpectrogramWidget::rowOfFrequency(double hz) const
{
    const int rows = m_plot.height();
    // Height 0 works out as one row past the bottom, so the clamp brings it back to the last row.
    return std::clamp(int(std::floor((1.0 - heightOf(hz)) * rows)), 0, std::max(0, rows - 1));
}

void SpectrogramWidget::mapRows()
{
    // Each row shows the loudest bin whose centre lies in it, so a tone
    // narrower than a row is not lost; a row narrower than a bin shows
    // the nearest bin.
    const int rows = m_plot.height();
    m_rowLo.assign(size_t(std::max(0, rows)), 0);
    m_rowHi.assign(size_t(std::max(0, rows)), 0);
    if (m_bins < 2 || rows <= 0)
        return;
    const double binHz = m_sampleRate / 2 / (m_bins - 1);
    for (int y = 0; y < rows; ++y) {
        const double fLow = frequencyAt(1.0 - double(y + 1) / rows);
        const double fHigh = frequencyAt(1.0 - double(y) / rows);
        // A row owns the frequencies from fLow up to but not including fHigh, so neighbours do not
        // share a bin on their border. With bins 100 Hz apart, a row from 250 to 500 Hz gets bins
        // 3 and 4; bin 5 belongs to the row above.
        int lo = int(std::ceil(fLow / binHz));
        int hi = int(std::ceil(fHigh / binHz)) - 1;
        // The last bin's centre lies exactly on the plot's upper edge, which the half-open range
        // would leave out.
        if (y == 0)
            hi = m_bins - 1;
        if (hi < lo)
            lo = hi = int(std::lround(frequencyOfRow(y) / binHz));
        m_rowLo[size_t(y)] = std::clamp(lo, 0, m_bins - 1);
        m_rowHi[size_t(y)] = std::clamp(hi, 0, m_bins - 1);
    }
}

void SpectrogramWidget::colourColumn(int x, const std::vector<float>& levelsDb)
{
    const int rows = m_image.height();
    if (x < 0 || x >= m_image.width())
        return;
    const QRgb blank = m_map.colourOfLevel(0);
    // A column whose length differs from the bin count is drawn blank, since the row map's indices
    // could run past its end.
    if (levelsDb.size() != size_t(m_bins) || m_rowLo.size() != size_t(rows)) {
        for (int y = 0; y < rows; ++y)
            reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = blank;
        return;
    }
    const float* v = levelsDb.data();
    for (int y = 0; y < rows; ++y) {
        float top = v[m_rowLo[size_t(y)]];
        for (int k = m_rowLo[size_t(y)] + 1; k <= m_rowHi[size_t(y)]; ++k)
            top = std::max(top, v[k]);
        reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = m_map.colour(double(top));
    }
}

void SpectrogramWidget::recolourAll()
{
    if (m_image.isNull())
        return;
    // Places in the ring without a column keep this quietest colour.
    m_image.fill(m_map.colourOfLevel(0));
    for (int x = 0; x < int(m_columns.size()); ++x)
        if (!m_columns[size_t(x)].empty())
            colourColumn(x, m_columns[size_t(x)]);
    update();
}

void SpectrogramWidget::addColumn(const std::vector<float>& levelsDb)
{
    // Before the first layout there is no ring; layoutPlot makes one with at least one place,
    // which the modulo below relies on.
    if (m_columns.empty())
        layoutPlot();
    const int cap = int(m_columns.size());
    // A full fixed plot ignores further columns until it is cleared or given more places.
    if (m_fixedColumns > 0 && m_filled >= cap)
        return;
    const int x = m_next;
    m_columns[size_t(x)] = levelsDb;
    colourColumn(x, levelsDb);
    m_next = (m_next + 1) % cap;
    m_filled = std::min(cap, m_filled + 1);
    ++m_added;
    update(m_plot);
}

QImage SpectrogramWidget::picture() const
{
    // A fixed plot's image already runs from left to right in time; only the scrolling ring has to
    // be unrolled.
    if (m_fixedColumns > 0 || m_image.isNull())
        return m_image;
    QImage out(m_image.size(), m_image.format());
    QPainter p(&out);
    // The part from m_next onwards is the older one and goes first. With w = 100 and m_next = 30,
    // columns 30 to 99 land at x = 0 and columns 0 to 29 at x = 70.
    const int w = m_image.width();
    p.drawImage(0, 0, m_image, m_next, 0, w - m_next, -1);
    p.drawImage(w - m_next, 0, m_image, 0, 0, m_next, -1);
    return out;
}

QString SpectrogramWidget::frequencyText(double hz)
{
    return hz >= 1000 ? number(hz / 1000) + QStringLiteral(" kHz") : number(hz) + QStringLiteral(" Hz");
}

void SpectrogramWidget::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect plot = m_plot;
    if (m_fixedColumns > 0) {
        // The image has one pixel per column, so it is stretched or squeezed to the plot's width
        // here.
        p.drawImage(plot, m_image);
    } else {
        const int w = m_image.width();
        p.drawImage(plot.left(), plot.top(), m_image, m_next, 0, w - m_next, -1);
        p.drawImage(plot.left() + w - m_next, plot.top(), m_image, 0, 0, m_next, -1);
    }

    const QFontMetrics fm = fontMetrics();
    p.setPen(palette().windowText().color());
    const int rows = plot.height();

    // Frequency axis.
    if (m_bins > 1 && rows > 0) {
        const double top = m_sampleRate / 2;
        std::vector<double> ticks;
        if (m_log) {
            const double low = lowestLogFrequency();
            // Starts at the power of ten at or below the lowest frequency; the test inside drops
            // the ticks that fall under it.
            for (double d = std::pow(10.0, std::floor(std::log10(low))); d <= top; d *= 10)
                for (double m : {1.0, 2.0, 5.0})
                    if (m * d >= low && m * d <= top)
                        ticks.push_back(m * d);
        } else {
            // Allows about three text heights per tick: 300 rows, a text height of 15 and a top of
            // 24000 Hz ask for 4000, which becomes 5000.
            const double step = niceStep(top / std::max(1, rows / (fm.height() * 3)));
            // The small allowance keeps the top tick when repeated adding has drifted slightly
            // past it.
            for (double f = 0; f <= top + step * 1e-9; f += step)
                ticks.push_back(f);
        }
        // Far enough outside the widget that the first label is always drawn. Later ticks too
        // close to the last label keep their line but lose their text.
        int lastLabel = -1000000;
        for (double f : ticks) {
            const int y = plot.top() + int(std::lround((1.0 - heightOf(f)) * rows));
            p.drawLine(plot.left() - GAP, y, plot.left() - 1, y);
            if (std::abs(y - lastLabel) < fm.height())
                continue;
            lastLabel = y;
            const QRect box(0, y - fm.height() / 2, plot.left() - GAP * 2, fm.height());
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, frequencyText(f));
        }
    }

    // Colour scale.
    const QRect bar(plot.right() + GAP * 2, plot.top(), SCALE_WIDTH, rows);
    p.drawImage(bar, m_scale);
    const double range = m_map.maxDb() - m_map.minDb();
    const double step = niceStep(range / std::max(1, rows / (fm.height() * 2)));
    // Starts at the first multiple of the step inside the range: from -140 with a step of 50 that
    // is -100.
    for (double db = std::ceil(m_map.minDb() / step) * step; db <= m_map.maxDb() + 1e-9; db += step) {
        const int y = plot.top() + int(std::lround((m_map.maxDb() - db) / range * rows));
        p.drawLine(bar.right() + 1, y, bar.right() + GAP, y);
        const QRect box(bar.right() + GAP * 2, y - fm.height() / 2, width() - bar.right() - GAP * 2, fm.height());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, number(db) + QStringLiteral(" dB"));
    }

    // Time axis.
    double first = m_firstSeconds;
    double last = m_lastSeconds;
    if (m_fixedColumns == 0 && m_columnsPerSecond > 0) {
        // A scrolling plot ends at 0, the newest column, and counts back: 600 columns at 20 per
        // second start at -30 s.
        first = -capacity() / m_columnsPerSecond;
        last = 0;
    }
    if (first != last) {
        const double span = last - first;
        const double tstep =
            niceStep(std::fabs(span) / std::max(1, plot.width() / (fm.horizontalAdvance("-0000 s") * 2)));
        const double from = std::ceil(std::min(first, last) / tstep) * tstep;
        const double to = std::max(first, last);
        for (double t = from; t <= to + tstep * 1e-9; t += tstep) {
            // Dividing by the signed span also places ticks correctly when the first time is the
            // later one.
            const int x = plot.left() + int(std::lround((t - first) / span * plot.width()));
            p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + GAP);
            // Repeated adding can leave a tiny remainder where zero is meant, which would be
            // printed as an odd exponent.
            const QString text = number(std::fabs(t) < tstep * 1e-6 ? 0.0 : t) + QStringLiteral(" s");
            const int w = fm.horizontalAdvance(text);
            p.drawText(std::clamp(x - w / 2, 0, width() - w), plot.bottom() + GAP + fm.ascent(), text);
        }
    }
}

void SpectrogramWidget::mouseMoveEvent(QMouseEvent*)
{
    // Reading a pixel back as the level it shows. The cursor's position
    // rather than the event's: the event spells it differently in each
    // Qt version.
    const QPoint global = QCursor::pos();
    const QPoint at = mapFromGlobal(global);
    if (!m_plot.contains(at) || m_bins < 2 || m_image.isNull()) {
        QToolTip::hideText();
        return;
    }
    const int row = at.y() - m_plot.top();
    const int w = m_image.width();
    // Scales from plot pixels to image columns, which differ in number when the column count is
    // fixed.
    int x = std::clamp(int(double(at.x() - m_plot.left()) * w / m_plot.width()), 0, w - 1);
    if (m_fixedColumns == 0)
        x = (m_next + x) % w;
    const int level = m_map.levelOfColour(m_image.pixel(x, row));
    QString text = frequencyText(frequencyOfRow(row));
    // Level 0 is also the blank colour and covers everything below the range, so no figure is
    // shown for it; -1 means the colour is not in the table.
    if (level > 0)
        text += QStringLiteral(", %1 dB").arg(number(std::round(m_map.dbOfLevel(level))));
    QToolTip::showText(global, text, this);
}
