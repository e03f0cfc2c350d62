// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QRgb>
#include <QVector>

// Levels in dB to colours, from dark (quiet) through blue, magenta, red
// and orange to pale yellow (loud), over a range the user can move.
// Every level of the table has a colour of its own, so a pixel can be read
// back as the level it shows.
class SpectrogramColourMap
{
public:
    static constexpr int LEVELS = 256;

    SpectrogramColourMap();

    void setRange(double minDb, double maxDb);
    double minDb() const { return m_minDb; }
    double maxDb() const { return m_maxDb; }

    // 0 at or below minDb, LEVELS - 1 at or above maxDb.
    int levelOf(double db) const;
    QRgb colourOfLevel(int level) const { return m_table.at(level); }
    QRgb colour(double db) const { return m_table.at(levelOf(db)); }
    // The level a colour stands for, or -1 for a colour not in the table.
    int levelOfColour(QRgb colour) const;
    // The lowest dB that the level covers.
    double dbOfLevel(int level) const;

private:
    QVector<QRgb> m_table;
    QHash<QRgb, int> m_levels;
    double m_minDb = -140.0;
    double m_maxDb = 0.0;
};
