// SPDX-License-Identifier: MIT
// The plainest merge there is, as the baseline of the merge benchmark:
// reads N single-channel WAV files of one format and writes one N-channel
// WAV file of their samples interleaved, with stdio and a byte loop.
//   bench_wav_interleave OUTPUT INPUT...
// No checks beyond what it needs to find the samples.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Weaves the samples of several inputs into one output, a block at a time. open() leaves each
// input positioned at its first sample with its format and byte count noted; main() then reads a
// block from each, interleaves them frame by frame and writes the result. The rate and sample size
// of the first input are used for all, and an input that ends early is filled with zeros. The
// output begins with a blank header, filled in at the end when the byte count is known.
const size_t blockFrames = 4096;

struct Input
{
    FILE* file = nullptr;
    uint32_t rate = 0;
    uint16_t bits = 0;
    // Starts as the size of the data chunk and caps each read, so chunks that follow the samples
    // are not taken for sound.
    uint32_t left = 0; // sample bytes still to read
};

uint32_t u32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

void put16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// Walks the chunks after the 12-byte RIFF header until "data" and returns with the file at its
// first sample. A data chunk met before any format chunk fails, as bits is still 0.
bool open(const char* name, Input* in)
{
    in->file = std::fopen(name, "rb");
    unsigned char head[12];
    if (!in->file || std::fread(head, 1, 12, in->file) != 12 || std::memcmp(head, "RIFF", 4) != 0)
        return false;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, in->file) != 8)
            return false;
        const uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            in->left = size;
            return in->bits != 0;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (std::fread(fmt, 1, 16, in->file) != 16)
                return false;
            in->rate = u32(fmt + 4);
            in->bits = uint16_t(fmt[14] | fmt[15] << 8);
            // 16 bytes of the chunk are read already; the rest is skipped, with the pad byte that
            // follows an odd size. A size of 18 skips 2 bytes, a size of 19 skips 4.
            std::fseek(in->file, long(size) - 16 + long(size & 1), SEEK_CUR);
        } else {
            std::fseek(in->file, long(size) + long(size & 1), SEEK_CUR);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_wav_interleave OUTPUT INPUT...\n");
        return 1;
    }
    const size_t n = size_t(argc - 2);
    std::vector<Input> inputs(n);
    for (size_t i = 0; i < n; ++i) {
        if (!open(argv[i + 2], &inputs[i])) {
            std::fprintf(stderr, "bench_wav_interleave: cannot read %s\n", argv[i + 2]);
            return 1;
        }
    }
    const size_t bps = inputs[0].bits / 8;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    unsigned char header[44] = {0};
    std::fwrite(header, 1, 44, out);

    std::vector<std::vector<unsigned char>> blocks(n, std::vector<unsigned char>(blockFrames * bps));
    std::vector<size_t> got(n);
    std::vector<unsigned char> frames(blockFrames * bps * n);
    uint32_t written = 0;
    for (;;) {
        size_t count = 0;
        for (size_t c = 0; c < n; ++c) {
            size_t want = blockFrames * bps;
            if (want > inputs[c].left)
                want = inputs[c].left;
            // Whole samples only: 7 bytes at 2 bytes a sample count as 3.
            got[c] = std::fread(blocks[c].data(), 1, want, inputs[c].file) / bps;
            inputs[c].left -= uint32_t(got[c] * bps);
            if (got[c] > count)
                count = got[c];
        }
        // The longest input sets the length of the block, so the loop ends only when no input
        // gives a sample.
        if (count == 0)
            break;
        unsigned char* o = frames.data();
        for (size_t i = 0; i < count; ++i) {
            for (size_t c = 0; c < n; ++c) {
                const unsigned char* s = blocks[c].data() + i * bps;
                for (size_t b = 0; b < bps; ++b)
                    *o++ = i < got[c] ? s[b] : 0;
            }
        }
        std::fwrite(frames.data(), 1, count * n * bps, out);
        written += uint32_t(count * n * bps);
    }

    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 header bytes, plus the samples.
    put32(header + 4, written + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, uint16_t(n));
    put32(header + 24, inputs[0].rate);
    put32(header + 28, uint32_t(inputs[0].rate * n * bps));
    put16(header + 32, uint16_t(n * bps));
    put16(header + 34, inputs[0].bits);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, written);
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(header, 1, 44, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
