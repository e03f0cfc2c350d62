// SPDX-License-Identifier: MIT
#include "pelendian.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PEL_ENDIAN_SSSE3 1
#endif

namespace {

template <unsigned W>
void reverseEach(uint8_t* dst, const uint8_t* src, size_t samples)
{
    for (size_t i = 0; i < samples; ++i, dst += W, src += W) {
        for (unsigned b = 0; b < W; ++b)
            dst[b] = src[W - 1 - b];
    }
}

#ifdef PEL_ENDIAN_SSSE3
// Sixteen bytes at a time through one byte shuffle: a stream's samples are
// then turned around at about the speed they are copied, where the byte
// loop above costs a big-endian stream a fifth of the logger's time. For
// 3-byte samples each step takes four (12 bytes) and writes four bytes
// past them, which the next step writes over; so it stops 16 bytes before
// the end, and the byte loop does the rest. Returns the bytes done.
__attribute__((target("ssse3"))) size_t reverseWide(uint8_t* dst, const uint8_t* src, size_t bytes, unsigned width)
{
    __m128i mask;
    size_t step = 16;
    switch (width) {
    case 2:
        mask = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        break;
    case 3:
        mask = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
        step = 12;
        break;
    case 4:
        mask = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        break;
    default:
        return 0;
    }
    size_t done = 0;
    for (; done + 16 <= bytes; done += step) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), _mm_shuffle_epi8(v, mask));
    }
    return done;
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

} // namespace

void PelEndian::copyReversed(uint8_t* dst, const uint8_t* src, size_t bytes, unsigned width)
{
    // Nothing to copy may come with no buffers at all.
    if (bytes == 0)
        return;
    if (width < 2) {
        std::memcpy(dst, src, bytes);
        return;
    }
    size_t done = 0;
#ifdef PEL_ENDIAN_SSSE3
    if (haveSsse3())
        done = reverseWide(dst, src, bytes, width);
#endif
    dst += done;
    src += done;
    bytes -= done;
    const size_t samples = bytes / width;
    switch (width) {
    case 2:
        reverseEach<2>(dst, src, samples);
        break;
    case 3:
        reverseEach<3>(dst, src, samples);
        break;
    case 4:
        reverseEach<4>(dst, src, samples);
        break;
    default:
        for (size_t i = 0; i < samples; ++i) {
            for (unsigned b = 0; b < width; ++b)
                dst[i * width + b] = src[i * width + width - 1 - b];
        }
        break;
    }
    const size_t whole = samples * width;
    std::memcpy(dst + whole, src + whole, bytes - whole);
}
