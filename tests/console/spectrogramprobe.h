// SPDX-License-Identifier: MIT
#pragma once

#include "spectrogramwidget.h"

#include <QImage>

#include <algorithm>

// Reading a tone back out of a spectrogram's picture.

// The row of a column (the latest when none is given) that shows the highest
// level.
inline int peakRow(const SpectrogramWidget& w, int column = -1)
{
    const QImage pic = w.picture();
    const int x = column < 0 ? pic.width() - 1 : column;
    int best = -1;
    int bestLevel = -1;
    for (int y = 0; y < pic.height(); ++y) {
        const int level = w.colourMap().levelOfColour(pic.pixel(x, y));
        if (level > bestLevel) {
            bestLevel = level;
            best = y;
        }
    }
    return best;
}

// The tone lies in the peak row or next to it, give or take a bin: rows
// may be finer than bins (log axis at low frequencies) or coarser.
inline bool toneInRow(const SpectrogramWidget& w, int row, double hz, double binHz)
{
    const double lo = w.frequencyOfRow(std::min(row + 1, w.rowCount() - 1)) - binHz;
    const double hi = w.frequencyOfRow(std::max(row - 1, 0)) + binHz;
    return hz >= lo && hz <= hi;
}
