// SPDX-License-Identifier: MIT
#include "rsssampler.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// Start and maximum begin as the same reading; each timer tick then goes through sample(), which
// can only raise the maximum.
RssSampler::RssSampler(int intervalMs)
{
    m_start = m_max = residentMiB();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
    m_timer.start(intervalMs);
}

double RssSampler::sample()
{
    const double now = residentMiB();
    m_max = std::max(m_max, now);
    return now;
}

double RssSampler::residentMiB()
{
    long pages = 0;
    long resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    // The second field of statm counts pages: 512 pages of 4096 bytes make 2 MiB.
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
