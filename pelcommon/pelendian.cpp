#include "pelendian.h"

#include <cstring>

namespace {

// One loop per width, so that the compiler sees a fixed pattern and turns
// it into wide shuffles: the swap then costs about what the copy it
// replaces does.
template <unsigned W>
void reverseEach(uint8_t* dst, const uint8_t* src, size_t samples)
{
    for (size_t i = 0; i < samples; ++i, dst += W, src += W) {
        for (unsigned b = 0; b < W; ++b)
            dst[b] = src[W - 1 - b];
    }
}

} // namespace

void PelEndian::copyReversed(uint8_t* dst, const uint8_t* src, size_t bytes, unsigned width)
{
    if (width < 2) {
        std::memcpy(dst, src, bytes);
        return;
    }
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
