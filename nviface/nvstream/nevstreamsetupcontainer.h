// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevfftsetupchunk.h"
#include "nevwavsetupchunk.h"

#include <memory>

// The recorder's current setup: either a WAV (raw samples) setup or an FFT
// setup, never both. An empty container holds neither.
class NVIFACE_EXPORT NevStreamSetupContainer
{
public:
    NevStreamSetupContainer() = default;
    explicit NevStreamSetupContainer(std::shared_ptr<const NevWavSetupChunk> wav)
        : m_wavSetup(std::move(wav))
    { }
    explicit NevStreamSetupContainer(std::shared_ptr<const NevFftSetupChunk> fft)
        : m_fftSetup(std::move(fft))
    { }
    virtual ~NevStreamSetupContainer() = default;
    // Spelled out: the virtual destructor would otherwise leave it without
    // moves, and a header payload is built by moving one in.
    NevStreamSetupContainer(const NevStreamSetupContainer&) = default;
    NevStreamSetupContainer(NevStreamSetupContainer&&) = default;
    NevStreamSetupContainer& operator=(const NevStreamSetupContainer&) = default;
    NevStreamSetupContainer& operator=(NevStreamSetupContainer&&) = default;

    std::shared_ptr<const NevWavSetupChunk> wavSetup() const { return m_wavSetup; }
    std::shared_ptr<const NevFftSetupChunk> fftSetup() const { return m_fftSetup; }
    bool isEmpty() const { return !m_wavSetup && !m_fftSetup; }

private:
    std::shared_ptr<const NevWavSetupChunk> m_wavSetup;
    std::shared_ptr<const NevFftSetupChunk> m_fftSetup;
};
