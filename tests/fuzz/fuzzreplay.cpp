// SPDX-License-Identifier: MIT
// Replays a fuzz target without libFuzzer: every file of the given corpus
// folders once, then random inputs (and mutations of the corpus) until the
// time is up. A crash or sanitizer report fails the run like a test.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    // Stays zero without --seconds: the random loop then has no time to run and only the corpus is
    // replayed.
    double seconds = 0;
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
            continue;
        }
        std::error_code ec;
        // With the error code, a path that cannot be opened as a folder gives an empty range
        // instead of an exception, so a missing corpus folder is skipped silently.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    for (const auto& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());

    // The fixed seed gives the same sequence of numbers in each run; only how far it gets depends
    // on the clock.
    std::mt19937 rng(12345);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    std::vector<uint8_t> input;
    while (std::chrono::steady_clock::now() < end) {
        if (!corpus.empty() && rng() % 2) {
            input = corpus[rng() % corpus.size()];
            // One to eight bytes of the copy are overwritten. An empty corpus entry is left alone,
            // as the modulo would divide by zero.
            const size_t flips = 1 + rng() % 8;
            for (size_t f = 0; f < flips && !input.empty(); ++f)
                input[rng() % input.size()] = uint8_t(rng());
            // Only ever shortens: a 10-byte input ends up with 0 to 10 bytes. The plus one also
            // keeps the modulo valid for an empty input.
            if (rng() % 4 == 0)
                input.resize(rng() % (input.size() + 1));
        } else {
            input.resize(rng() % 4096);
            for (auto& b : input)
                b = uint8_t(rng());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("%zu corpus inputs, %ld random inputs\n", corpus.size(), runs);
    return 0;
}
