// SPDX-License-Identifier: MIT
#ifndef RSSSAMPLER_H
#define RSSSAMPLER_H

#include <QTimer>

// The resident memory of this process over a run: read when the sampler is
// made, then every intervalMs while the event loop runs, and on sample().
class RssSampler
{
public:
    explicit RssSampler(int intervalMs);

    double start() const { return m_start; }
    double max() const { return m_max; }
    // Reads it once more (at the end of a run) and returns what it read.
    double sample();

    static double residentMiB();

private:
    QTimer m_timer;
    double m_start = 0;
    double m_max = 0;
};

#endif
