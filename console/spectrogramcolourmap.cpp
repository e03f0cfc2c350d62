// SPDX-License-Identifier: MIT
#include "spectrogramcolourmap.h"

#include <QColor>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {

// Blends a table of distinct colours between fixed stops and converts decibels to table levels and
// back. The constructor fills the table and its reverse lookup together, and they stay unchanged
// afterwards. setRange moves only the decibels that the levels are spread over, so pixels coloured
// under an earlier range read back differently.
struct Stop
{
    double at;
    int r, g, b;
};

const Stop stops[] = {
    {0.00, 0, 0, 4},
    {0.20, 30, 12, 100},
    {0.40, 120, 28, 140},
    {0.60, 200, 50, 90},
    {0.80, 250, 140, 20},
    {1.00, 252, 255, 170},
};

} // namespace

SpectrogramColourMap::SpectrogramColourMap()
{
    m_table.resize(LEVELS);
    for (int i = 0; i < LEVELS; ++i) {
        const double x = double(i) / (LEVELS - 1);
        int s = 0;
        // Stopping at the last pair keeps s + 1 inside the array, also for x = 1.
        while (s + 2 < int(std::size(stops)) && x > stops[s + 1].at)
            ++s;
        const Stop& a = stops[s];
        const Stop& b = stops[s + 1];
        const double t = (x - a.at) / (b.at - a.at);
        auto mix = [t](int u, int v) { return int(std::lround(u + (v - u) * t)); };
        QRgb c = qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
        // Neighbours that round to one colour are told apart in blue, by
        // a step too small to see.
        while (m_levels.contains(c))
            c = qRgb(qRed(c), qGreen(c), (qBlue(c) + 1) % 256);
        m_table[i] = c;
        m_levels.insert(c, i);
    }
}

void SpectrogramColourMap::setRange(double minDb, double maxDb)
{
    // Written as a negation to refuse NaN too; an empty range would make levelOf divide by zero.
    if (!(maxDb > minDb))
        return;
    m_minDb = minDb;
    m_maxDb = maxDb;
}

int SpectrogramColourMap::levelOf(double db) const
{
    const double x = (db - m_minDb) / (m_maxDb - m_minDb) * LEVELS;
    if (!(x > 0))
        return 0;
    return std::min(LEVELS - 1, int(x));
}

int SpectrogramColourMap::levelOfColour(QRgb colour) const
{
    // qRgb stored the keys with full alpha, so the alpha is forced before the lookup.
    return m_levels.value(colour | 0xFF000000u, -1);
}

double SpectrogramColourMap::dbOfLevel(int level) const
{
    return m_minDb + (m_maxDb - m_minDb) * level / LEVELS;
}
