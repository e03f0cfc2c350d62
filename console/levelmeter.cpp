// SPDX-License-Identifier: MIT
#include "levelmeter.h"

#include <algorithm>
#include <cmath>

// Turns samples into the peak, hold and RMS readings of each channel. addSamples() only gathers
// the largest magnitude and the sum of squares of the open interval; advance() closes that
// interval in every channel, moves the readings and starts an empty one, and reading() returns the
// result. Amplitudes become decibels in toDb(), where 0.1 gives -20 and zero gives FLOOR_DB, not
// minus infinity.
double LevelMeter::toDb(double amplitude)
{
    return amplitude > 0 ? std::max(FLOOR_DB, 20.0 * std::log10(amplitude)) : FLOOR_DB;
}

void LevelMeter::setChannelCount(int channels)
{
    m_channels.assign(size_t(std::max(0, channels)), Channel());
}

void LevelMeter::addSamples(int channel, const float* samples, size_t count)
{
    if (channel < 0 || channel >= channelCount())
        return;
    Channel& c = m_channels[size_t(channel)];
    float peak = c.intervalPeak;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        peak = std::max(peak, std::fabs(v));
        sum += double(v) * double(v);
    }
    c.intervalPeak = peak;
    c.open.sumSquares += sum;
    c.open.count += count;
}

void LevelMeter::advance(double seconds)
{
    seconds = std::max(0.0, seconds);
    const double fall = FALL_DB_PER_SECOND * seconds;
    for (Channel& c : m_channels) {
        const bool heard = c.open.count > 0;
        c.quietSeconds = heard ? 0 : c.quietSeconds + seconds;
        const double peak = heard ? toDb(c.intervalPeak) : FLOOR_DB;
        // In 0.05 s the old peak falls by 1 dB, unless a new one is higher.
        c.shown.peakDb = std::max(peak, std::max(FLOOR_DB, c.shown.peakDb - fall));
        if (peak >= c.shown.heldPeakDb) {
            c.shown.heldPeakDb = peak;
            c.holdSeconds = 0;
        } else {
            c.holdSeconds += seconds;
            if (c.holdSeconds > HOLD_SECONDS)
                c.shown.heldPeakDb = std::max(c.shown.peakDb, c.shown.heldPeakDb - fall);
        }

        c.open.seconds = seconds;
        c.recent.push_back(c.open);
        c.window.seconds += c.open.seconds;
        c.window.sumSquares += c.open.sumSquares;
        c.window.count += c.open.count;
        // The oldest interval goes only if the rest still cover RMS_SECONDS: with steps of 0.05 s
        // the seventh makes 0.35 and pushes out the first. The 1e-9 allows for rounding, and the
        // newest interval stays however long it is.
        while (c.recent.size() > 1 && c.window.seconds - c.recent.front().seconds >= RMS_SECONDS - 1e-9) {
            const Interval& gone = c.recent.front();
            c.window.seconds -= gone.seconds;
            // Rounding may leave the sum a little below 0, hence the limit before the square root
            // below.
            c.window.sumSquares -= gone.sumSquares;
            c.window.count -= gone.count;
            c.recent.pop_front();
        }
        // A gap between two blocks is no silence; a stream that stopped is.
        if (c.window.count > 0)
            c.shown.rmsDb = toDb(std::sqrt(std::max(0.0, c.window.sumSquares) / double(c.window.count)));
        else if (c.quietSeconds >= SILENT_AFTER_SECONDS)
            c.shown.rmsDb = FLOOR_DB;
        c.intervalPeak = 0;
        c.open = Interval();
    }
}

LevelMeter::Reading LevelMeter::reading(int channel) const
{
    if (channel < 0 || channel >= channelCount())
        return Reading();
    return m_channels[size_t(channel)].shown;
}
