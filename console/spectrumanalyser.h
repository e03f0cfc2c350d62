// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Power spectra of one channel, through FFTW. Samples go in as they come;
// a column of levels comes out every sampleRate / columnsPerSecond
// samples, the mean power of the transforms done since the last one, so
// a fast stream is reduced to what a display can show without losing what
// happened between two columns. Levels are in dBFS: a sine at full scale
// reads 0 dB in its bin (less what falls between two bins).
//
// The plan and buffers live as long as the size stays the same.
class SpectrumAnalyser
{
public:
    enum Window
    {
        Hann,
        Hamming,
        BlackmanHarris,
        Rectangular
    };

    static constexpr double FLOOR_DB = -200.0;

    using ColumnSink = std::function<void(const std::vector<float>& levelsDb)>;

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // fftSize a power of two from 16 to 65536; starts a new column.
    bool configure(int fftSize, double sampleRate, double columnsPerSecond, Window window = Hann);
    int fftSize() const { return m_size; }
    // fftSize / 2 + 1 bins, from 0 Hz to half the sample rate.
    int binCount() const { return m_size / 2 + 1; }
    double sampleRate() const { return m_sampleRate; }
    double binHz() const { return m_size > 0 ? m_sampleRate / m_size : 0; }
    // Samples between two columns.
    size_t columnHop() const { return m_hop; }

    // Forgets the samples of the column begun.
    void reset();
    // Samples as fractions of full scale; sink gets each column completed.
    void addSamples(const float* samples, size_t count, const ColumnSink& sink);
    // One column at once: the mean power of `frames` runs of fftSize
    // samples that lie one after the other at `samples`.
    void spectrumOf(const float* samples, int frames, std::vector<float>& levelsDb);

    static const char* windowName(Window window);

private:
    struct Fft;

    void transformHistory();
    void transform(const float* first, size_t firstCount, const float* second);
    void finishColumn(std::vector<float>& levelsDb);

    std::unique_ptr<Fft> m_fft;
    int m_size = 0;
    double m_sampleRate = 0;
    Window m_window = Hann;
    std::vector<double> m_windowTable;
    double m_windowSum = 1;

    std::vector<float> m_history; // the last m_size samples, a ring
    size_t m_at = 0;
    size_t m_step = 0; // samples between two transforms
    size_t m_hop = 0; // samples between two columns
    size_t m_sinceTransform = 0;
    size_t m_sinceColumn = 0;
    std::vector<double> m_power;
    int m_transforms = 0;
    std::vector<float> m_column;
};
