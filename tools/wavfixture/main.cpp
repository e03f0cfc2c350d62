// SPDX-License-Identifier: MIT
// wavfixture: writes single-channel recordings the way a recorder does.
// See README.md.
#include "wavfixture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
// Shown on standard output for --help, and by fail() on standard error below the message; it
// therefore ends with its own newline.
const char usage[] = "usage: wavfixture [--out DIR] [--prefix ABC] [--serial N] [--type NAME]\n"
                     "                  [--start YYYY-MM-DDTHH:MM:SS | --start EPOCH]\n"
                     "                  [--seconds S | --frames N] [--rate HZ] [--bits 8|16|24|32]\n"
                     "                  [--signal ramp|sine|noise|zero] [--freq HZ] [--seed N]\n"
                     "                  [--files K] [--gap SECONDS] [--declared-frames N]\n"
                     "                  [--fmt-extension BYTES] [--seq N]\n"
                     "Writes K consecutive files (default 1) and prints the path of each.\n";

// Reads a calendar time as UTC, or else a whole number of seconds since 1970.
// "2017-02-13T15:33:20" and "1487000000" give the same result.
bool parseTime(const char* text, int64_t* out)
{
    int y, mo, d, h, mi, s;
    // Catches text after the seconds: with a trailing "Z" sscanf counts seven fields instead of
    // six, and the number parser then refuses the text at its first dash.
    char tail;
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) == 6) {
        std::tm tm {};
        // struct tm counts years from 1900 and months from 0, so 2017-02 is stored as 117 and 1.
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        *out = int64_t(timegm(&tm));
        return true;
    }
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Empty text leaves end at the start, and trailing characters leave it short of the
    // terminator; both are refused.
    if (end == text || *end)
        return false;
    *out = v;
    return true;
}

// Accepts a decimal number up to max, and leaves *out untouched on failure.
bool parseUnsigned(const char* text, uint64_t max, uint64_t* out)
{
    char* end = nullptr;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // The minus sign needs its own test because strtoull accepts it and wraps: "-1" would become
    // the largest 64-bit value, which --seed and --seq allow.
    if (end == text || *end || errno || v > max || text[0] == '-')
        return false;
    *out = v;
    return true;
}

// Returns the exit status for a bad command line, 2, so that callers can write "return fail(...)";
// a file that cannot be written ends with 1 instead.
int fail(const std::string& message)
{
    std::fprintf(stderr, "wavfixture: %s\n%s", message.c_str(), usage);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    WavFixture f;
    // Negative means not given, here and for gap.
    double seconds = -1;
    bool framesGiven = false;
    uint64_t files = 1;
    double gap = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Every option past --help takes a value, so one check covers them all.
        if (i + 1 >= argc)
            return fail("missing value for " + opt);
        const char* v = argv[++i];
        uint64_t n = 0;
        if (opt == "--out") {
            f.dir = v;
        } else if (opt == "--prefix") {
            f.prefix = v;
        } else if (opt == "--serial") {
            if (!parseUnsigned(v, 65535, &n))
                return fail("bad serial: " + std::string(v));
            f.serial = uint16_t(n);
        } else if (opt == "--type") {
            f.deviceName = v;
        } else if (opt == "--start") {
            if (!parseTime(v, &f.start))
                return fail("bad start time: " + std::string(v));
        } else if (opt == "--seconds") {
            char* end = nullptr;
            seconds = std::strtod(v, &end);
            // Written as a negated comparison so that "nan", which strtod accepts, is refused as
            // well.
            if (end == v || *end || !(seconds >= 0))
                return fail("bad length: " + std::string(v));
        } else if (opt == "--frames") {
            if (!parseUnsigned(v, UINT32_MAX, &n))
                return fail("bad frame count: " + std::string(v));
            f.frames = n;
            framesGiven = true;
        } else if (opt == "--rate") {
            if (!parseUnsigned(v, UINT32_MAX, &n) || n == 0)
                return fail("bad rate: " + std::string(v));
            f.rate = uint32_t(n);
        } else if (opt == "--bits") {
            if (!parseUnsigned(v, 32, &n) || (n != 8 && n != 16 && n != 24 && n != 32))
                return fail("bit depth must be 8, 16, 24 or 32");
            f.bits = unsigned(n);
        } else if (opt == "--signal") {
            const std::string s = v;
            if (s == "ramp")
                f.signal = WavFixture::Ramp;
            else if (s == "sine")
                f.signal = WavFixture::Sine;
            else if (s == "noise")
                f.signal = WavFixture::Noise;
            else if (s == "zero")
                f.signal = WavFixture::Zero;
            else
                return fail("unknown signal: " + s);
        } else if (opt == "--freq") {
            f.frequency = std::strtod(v, nullptr);
        } else if (opt == "--seed") {
            if (!parseUnsigned(v, UINT64_MAX, &n))
                return fail("bad seed: " + std::string(v));
            f.seed = n;
        } else if (opt == "--files") {
            if (!parseUnsigned(v, 100000, &files) || files == 0)
                return fail("bad file count: " + std::string(v));
        } else if (opt == "--gap") {
            gap = std::strtod(v, nullptr);
        } else if (opt == "--declared-frames") {
            if (!parseUnsigned(v, UINT32_MAX, &n))
                return fail("bad declared frame count: " + std::string(v));
            f.declaredFrames = int64_t(n);
        } else if (opt == "--fmt-extension") {
            if (!parseUnsigned(v, 65535, &n))
                return fail("bad extension size: " + std::string(v));
            f.fmtExtension = uint16_t(n);
        } else if (opt == "--seq") {
            if (!parseUnsigned(v, UINT64_MAX, &n))
                return fail("bad sequence number: " + std::string(v));
            f.seqNum = n;
        } else {
            return fail("unknown option " + opt);
        }
    }
    // With no length given, one second at the chosen rate replaces the struct's fixed default:
    // --rate 96000 yields 96000 frames.
    if (seconds < 0 && !framesGiven)
        seconds = 1;
    // Worked out after the loop because --rate may follow --seconds. When both lengths are given,
    // --seconds overrides --frames.
    if (seconds >= 0)
        f.frames = uint64_t(std::llround(seconds * f.rate));
    // Sizes in a WAV header are 32-bit. At 24 bits the largest count let through is 1431654399
    // frames.
    if (uint64_t(f.frames) * f.bytesPerSample() > UINT32_MAX - 4096)
        return fail("a WAV file holds at most 4 GiB of samples");
    // Consecutive files follow each other by their own length unless told.
    const double step = gap >= 0 ? gap : double(f.frames) / f.rate;
    // The step runs from start to start, not from the end of one file to the next. Each start is
    // computed from the first one, so fractions are not lost along the way: a step of 1.5 s gives
    // offsets 0, 1, 3 and 4.
    const int64_t first = f.start;
    for (uint64_t k = 0; k < files; ++k) {
        f.start = first + int64_t(std::floor(double(k) * step));
        // The sequence number moves on by the frames that fit in one step, 72000 for 1.5 s at
        // 48000 Hz; the first file keeps the number given.
        f.seqNum += k == 0 ? 0 : uint64_t(std::llround(step * f.rate));
        std::string error;
        if (!f.write(&error)) {
            std::fprintf(stderr, "wavfixture: %s\n", error.c_str());
            return 1;
        }
        // Printed only once the file is written and closed, so each path listed is a finished
        // file.
        std::printf("%s\n", f.path().c_str());
    }
    return 0;
}
