// SPDX-License-Identifier: MIT
#include "spectrumanalyser.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

struct SpectrumAnalyser::Fft
{
    explicit Fft(int n)
        : in(static_cast<double*>(fftw_malloc(sizeof(double) * size_t(n))))
        , out(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * size_t(n / 2 + 1))))
        // Estimated rather than measured: measuring would hold up the
        // event loop for as long as it tries plans.
        , plan(fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE))
    { }
    ~Fft()
    {
        fftw_destroy_plan(plan);
        fftw_free(out);
        fftw_free(in);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    double* in;
    fftw_complex* out;
    fftw_plan plan;
};

SpectrumAnalyser::SpectrumAnalyser() = default;
SpectrumAnalyser::~SpectrumAnalyser() = default;

const char* SpectrumAnalyser::windowName(Window window)
{
    switch (window) {
    case Hann:
        return "Hann";
    case Hamming:
        return "Hamming";
    case BlackmanHarris:
        return "Blackman-Harris";
    case Rectangular:
        break;
    }
    return "Rectangular";
}

bool SpectrumAnalyser::configure(int fftSize, double sampleRate, double columnsPerSecond, Window window)
{
    if (fftSize < 16 || fftSize > 65536 || (fftSize & (fftSize - 1)) != 0 || !(sampleRate > 0) ||
        !(columnsPerSecond > 0))
        return false;
    if (fftSize != m_size || !m_fft) {
        m_fft = std::make_unique<Fft>(fftSize);
        m_size = fftSize;
        m_history.assign(size_t(fftSize), 0.0f);
        m_power.assign(size_t(binCount()), 0.0);
        m_column.assign(size_t(binCount()), 0.0f);
        m_at = 0;
    }
    m_sampleRate = sampleRate;
    m_window = window;
    m_windowTable.resize(size_t(fftSize));
    const double n = fftSize;
    for (int i = 0; i < fftSize; ++i) {
        const double x = 2.0 * M_PI * i / n;
        double w = 1.0;
        switch (window) {
        case Hann:
            w = 0.5 - 0.5 * std::cos(x);
            break;
        case Hamming:
            w = 0.54 - 0.46 * std::cos(x);
            break;
        case BlackmanHarris:
            w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            break;
        case Rectangular:
            break;
        }
        m_windowTable[size_t(i)] = w;
    }
    m_windowSum = 0;
    for (double w : m_windowTable)
        m_windowSum += w;
    m_hop = std::max<size_t>(1, size_t(std::llround(sampleRate / columnsPerSecond)));
    // Transforms side by side when a column spans several; overlapping
    // ones, one per column, when columns come faster than transforms fill.
    m_step = std::min(size_t(fftSize), m_hop);
    reset();
    return true;
}

void SpectrumAnalyser::reset()
{
    m_sinceTransform = 0;
    m_sinceColumn = 0;
    std::fill(m_power.begin(), m_power.end(), 0.0);
    m_transforms = 0;
}

void SpectrumAnalyser::addSamples(const float* samples, size_t count, const ColumnSink& sink)
{
    if (!m_fft)
        return;
    const size_t n = size_t(m_size);
    while (count > 0) {
        const size_t span = std::min({count, m_step - m_sinceTransform, m_hop - m_sinceColumn});
        // Into the ring, in at most two pieces.
        const size_t first = std::min(span, n - m_at);
        std::copy(samples, samples + first, m_history.begin() + long(m_at));
        std::copy(samples + first, samples + span, m_history.begin());
        m_at = (m_at + span) % n;
        samples += span;
        count -= span;
        m_sinceTransform += span;
        m_sinceColumn += span;
        if (m_sinceTransform == m_step) {
            transformHistory();
            m_sinceTransform = 0;
        }
        if (m_sinceColumn == m_hop) {
            finishColumn(m_column);
            m_sinceColumn = 0;
            if (sink)
                sink(m_column);
        }
    }
}

void SpectrumAnalyser::spectrumOf(const float* samples, int frames, std::vector<float>& levelsDb)
{
    if (!m_fft)
        return;
    std::fill(m_power.begin(), m_power.end(), 0.0);
    m_transforms = 0;
    for (int f = 0; f < frames; ++f)
        transform(samples + size_t(f) * size_t(m_size), size_t(m_size), nullptr);
    finishColumn(levelsDb);
}

void SpectrumAnalyser::transformHistory()
{
    // Oldest sample first: the ring from m_at to its end, then its start.
    const size_t n = size_t(m_size);
    transform(m_history.data() + m_at, n - m_at, m_history.data());
}

void SpectrumAnalyser::transform(const float* first, size_t firstCount, const float* second)
{
    const size_t n = size_t(m_size);
    double* in = m_fft->in;
    for (size_t i = 0; i < firstCount; ++i)
        in[i] = double(first[i]) * m_windowTable[i];
    for (size_t i = firstCount; i < n; ++i)
        in[i] = double(second[i - firstCount]) * m_windowTable[i];
    fftw_execute(m_fft->plan);
    const fftw_complex* out = m_fft->out;
    for (size_t k = 0; k < m_power.size(); ++k)
        m_power[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    ++m_transforms;
}

void SpectrumAnalyser::finishColumn(std::vector<float>& levelsDb)
{
    // A column due before any transform (a hop shorter than the step never
    // happens, but a reset may leave one) still shows the latest samples.
    if (m_transforms == 0)
        transformHistory();
    levelsDb.resize(m_power.size());
    // |X| of a sine of amplitude A is A * sum(w) / 2 in its bin, so
    // (2 |X| / sum(w))^2 is its power relative to full scale; 0 Hz and half
    // the rate have no mirror bin to share with.
    const double scale = 4.0 / (m_windowSum * m_windowSum) / m_transforms;
    const size_t last = m_power.size() - 1;
    for (size_t k = 0; k <= last; ++k) {
        const double p = m_power[k] * scale * (k == 0 || k == last ? 0.25 : 1.0);
        levelsDb[k] = float(p > 0 ? std::max(FLOOR_DB, 10.0 * std::log10(p)) : FLOOR_DB);
    }
    std::fill(m_power.begin(), m_power.end(), 0.0);
    m_transforms = 0;
}
