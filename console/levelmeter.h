// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

// Peak and RMS levels of each channel in dBFS, with the ballistics of a
// meter meant to be read by eye: the peak rises at once and falls at
// FALL_DB_PER_SECOND, a hold mark stays at the highest peak for
// HOLD_SECONDS, and the RMS level is that of the last RMS_SECONDS.
// Time passes only through advance(), so what the meter shows does not
// depend on when the samples happened to arrive.
class LevelMeter
{
public:
    static constexpr double FLOOR_DB = -140.0;
    static constexpr double HOLD_SECONDS = 1.5;
    static constexpr double FALL_DB_PER_SECOND = 20.0;
    static constexpr double RMS_SECONDS = 0.3;
    // With no samples for this long the channel is taken to be silent.
    static constexpr double SILENT_AFTER_SECONDS = 0.5;

    // In dBFS: a square wave at full scale reads 0 dB in both, a sine at
    // full scale 0 dB peak and -3.01 dB RMS.
    struct Reading
    {
        double peakDb = FLOOR_DB;
        double heldPeakDb = FLOOR_DB;
        double rmsDb = FLOOR_DB;
    };

    // Forgets every level.
    void setChannelCount(int channels);
    int channelCount() const { return int(m_channels.size()); }
    void reset() { setChannelCount(channelCount()); }

    // Samples as fractions of full scale.
    void addSamples(int channel, const float* samples, size_t count);
    // Closes the interval since the last call: what came in it moves the
    // readings, and the peak and hold mark fall as time passes.
    void advance(double seconds);
    Reading reading(int channel) const;

    static double toDb(double amplitude);

private:
    struct Interval
    {
        double seconds = 0;
        double sumSquares = 0;
        size_t count = 0;
    };
    struct Channel
    {
        float intervalPeak = 0;
        Interval open;
        // The closed intervals of the last RMS_SECONDS, and their sums.
        std::deque<Interval> recent;
        Interval window;
        double quietSeconds = 0;
        double holdSeconds = 0;
        Reading shown;
    };
    std::vector<Channel> m_channels;
};
