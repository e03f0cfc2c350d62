// SPDX-License-Identifier: MIT
#include "sampledecoder.h"

#include <algorithm>
#include <cmath>

namespace {

// Unpacks one channel of interleaved integer samples into fractions of full scale.
// SampleDecoder::channel checks the layout, finds the channel's first byte and the distance
// between frames, and chooses by sample width. Wider samples go on to a template instance fixed
// for width and byte order, so the inner loop tests neither; one-byte samples are converted on the
// spot.
template <int Bytes, bool Big>
void decode(const uint8_t* p, size_t frames, size_t stride, float* out)
{
    // Shifted up to the top of 32 bits first, so that the sign comes for free.
    constexpr float scale = 1.0f / 2147483648.0f;
    for (size_t i = 0; i < frames; ++i, p += stride) {
        uint32_t v = 0;
        for (int b = 0; b < Bytes; ++b)
            v |= uint32_t(p[Big ? b : Bytes - 1 - b]) << (24 - 8 * b);
        out[i] = float(int32_t(v)) * scale;
    }
}

template <int Bytes>
void decodeOrder(const uint8_t* p, size_t frames, size_t stride, bool big, float* out)
{
    if (big)
        decode<Bytes, true>(p, frames, stride, out);
    else
        decode<Bytes, false>(p, frames, stride, out);
}

} // namespace

void SampleDecoder::channel(
    const uint8_t* data, size_t frames, int channels, int bytesPerSample, bool bigEndian, int channel, float* out)
{
    if (channels < 1 || channel < 0 || channel >= channels || bytesPerSample < 1 || bytesPerSample > 4) {
        // A refused layout still fills all of out, so the caller never reads stale samples.
        std::fill(out, out + frames, 0.0f);
        return;
    }
    const size_t stride = size_t(channels) * size_t(bytesPerSample);
    const uint8_t* p = data + size_t(channel) * size_t(bytesPerSample);
    switch (bytesPerSample) {
    case 1:
        // One-byte WAV samples are unsigned, centred on 128.
        for (size_t i = 0; i < frames; ++i, p += stride)
            out[i] = (float(p[0]) - 128.0f) / 128.0f;
        break;
    case 2:
        decodeOrder<2>(p, frames, stride, bigEndian, out);
        break;
    case 3:
        decodeOrder<3>(p, frames, stride, bigEndian, out);
        break;
    default:
        decodeOrder<4>(p, frames, stride, bigEndian, out);
        break;
    }
}
