// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Turns the packed integer samples of a stream block or a WAV file into
// fractions of full scale (-1 up to just below 1), one channel at a time.
class SampleDecoder
{
public:
    // `frames` frames of `channels` samples of `bytesPerSample` bytes each;
    // writes the samples of `channel` (from 0) to out[0 .. frames - 1].
    // Widths other than 1 to 4 bytes give silence.
    static void channel(
        const uint8_t* data, size_t frames, int channels, int bytesPerSample, bool bigEndian, int channel, float* out);
};
