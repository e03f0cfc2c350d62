// SPDX-License-Identifier: MIT
#include "wavfixture.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {
// Appends the low byte first, as WAV wants, whatever the host's byte order: 0x1234 becomes 34 12.
void u16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void u32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Recorders pad every text to an even size with NUL, so that the next
// sub-chunk starts where a reader that skips no pad byte looks for it.
void subChunk(std::string& out, const char* code, std::string text)
{
    if (text.size() % 2)
        text += '\0';
    // The code must have at least four characters, as exactly four are copied. The size written
    // next includes the padding: "abc" is stored with size 4.
    out.append(code, 4);
    u32(out, uint32_t(text.size()));
    out += text;
}

// Scrambles a counter so that neighbouring inputs give unrelated outputs. It keeps no state, so
// the noise of any frame can be computed without the frames before it.
uint64_t splitmix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The attribute lets the compiler check the arguments against the format.
std::string fmtText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmtText(const char* format, ...)
{
    // vsnprintf cuts longer results to 255 characters, so this is for short texts only.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Not printf: tests and benchmarks run this inside Qt applications, which
// take the C library's locale from the environment, maybe a decimal comma.
std::string oneDecimal(double v)
{
    // Room for any double: the largest has 309 digits before the point. A failed conversion yields
    // an empty string.
    char text[512];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 1);
    return std::string(text, r.ec == std::errc() ? r.ptr : text);
}

std::tm utc(int64_t t)
{
    const time_t tt = time_t(t);
    std::tm tm {};
    gmtime_r(&tt, &tm);
    return tm;
}

// Builds the LIST chunk's content, from "INFO" on. Its length varies with the fields, for instance
// with the digits of seqNum, so write() and headerSize() both get it from here.
std::string infoPayload(const WavFixture& f)
{
    const std::tm tm = utc(f.start);
    std::string base = f.fileName();
    // Drops ".wav", leaving the bare recording name for INAM.
    base = base.substr(0, base.size() - 4);
    std::string info("INFO");
    subChunk(info, "IART", f.deviceName + " #" + std::to_string(f.serial));
    subChunk(info, "IPRD", "QRz-TTT");
    subChunk(info, "ICRD",
        fmtText("%04d-%02d-%02dT%02d:%02d:%02d+00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
            tm.tm_sec));
    subChunk(info, "ISFT", f.firmware);
    subChunk(info, "INAM", base);
    // With the default fields this reads "3.0 Vpk,-180 dB re 1V/uPa,45.7 %RH,21.9 deg C,8388607
    // max count,0 seq".
    subChunk(info, "ICMT",
        oneDecimal(f.voltsPk) + fmtText(" Vpk,%d dB re 1V/uPa,", f.sensitivity) + oneDecimal(f.humidity) + " %RH," +
            oneDecimal(f.temperature) +
            fmtText(" deg C,%d max count,%llu seq", f.maxCount, static_cast<unsigned long long>(f.seqNum)));
    return info;
}
} // namespace

std::string WavFixture::fileName() const
{
    const std::tm tm = utc(start);
    return prefix +
        fmtText("%04u_%04d%02d%02d_%02d%02d%02d.wav", unsigned(serial), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
            tm.tm_hour, tm.tm_min, tm.tm_sec);
}

uint32_t WavFixture::headerSize() const
{
    // RIFF header with "WAVE", LIST header, INFO texts, fmt header and body, data header. The sum
    // must follow any change to the layout in write().
    return uint32_t(12 + 8 + infoPayload(*this).size() + 8 + 16 + fmtExtension + 8);
}

int64_t WavFixture::value(uint64_t frame) const
{
    // Half the range: 32768 for 16 bits, so values run from -32768 to 32767.
    const int64_t full = int64_t(1) << (bits - 1);
    const uint64_t s = seed ? seed : serial;
    switch (signal) {
    case Ramp: {
        // A counter through the whole range, offset per file.
        const uint64_t span = uint64_t(1) << bits;
        // With 8 bits and s = 1 the first value is 7919 % 256 - 128 = 111; it climbs to 127 at
        // frame 16 and wraps to -128 at frame 17.
        return int64_t((s * 7919 + frame) % span) - full;
    }
    case Sine:
        // The peak is half of full scale: at 16 bits, 1000 Hz and 48000 Hz, frame 12 is a quarter
        // period in and gives 16384.
        return int64_t(
            std::lround(0.5 * double(full - 1) * std::sin(2.0 * M_PI * frequency * double(frame) / double(rate))));
    case Noise:
        return int64_t(splitmix(s * 0x100000001B3ull + frame) % (uint64_t(1) << bits)) - full;
    case Zero:
        break;
    }
    return 0;
}

// out must have room for count * bytesPerSample() bytes. Each value depends on its frame number
// alone, so any range can be asked for in any order.
void WavFixture::samples(uint64_t first, uint64_t count, uint8_t* out) const
{
    const unsigned bps = bytesPerSample();
    for (uint64_t i = 0; i < count; ++i) {
        int64_t v = value(first + i);
        if (bits == 8)
            v += 128; // 8-bit WAV samples are unsigned
        // The conversion keeps the two's complement bits, so -2 at 16 bits is written as FE FF.
        const uint64_t u = uint64_t(v);
        for (unsigned b = 0; b < bps; ++b)
            *out++ = uint8_t(u >> (8 * b));
    }
}

bool WavFixture::write(std::string* error) const
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        if (error)
            *error = "bit depth must be 8, 16, 24 or 32";
        return false;
    }
    const uint32_t bps = bytesPerSample();
    // Only the sizes in the header follow declaredFrames; the loop below still writes frames
    // samples, so the two can differ on purpose.
    const uint64_t declared = declaredFrames < 0 ? frames : uint64_t(declaredFrames);
    const uint64_t dataSize = declared * bps;
    const std::string info = infoPayload(*this);

    std::string head("RIFF");
    // The RIFF size leaves out its own eight bytes, the code and the size field: it is
    // headerSize() - 8 plus the declared data.
    u32(head, uint32_t(4 + 8 + info.size() + 8 + 16 + fmtExtension + 8 + dataSize));
    head += "WAVE";
    head += "LIST";
    u32(head, uint32_t(info.size()));
    head += info;
    head += "fmt ";
    u32(head, 16u + fmtExtension);
    // Format 1 is PCM; the second 1 is the channel count.
    u16(head, 1);
    u16(head, 1);
    u32(head, rate);
    // Bytes per second, 144000 for 48000 Hz at 24 bits, followed by the bytes per frame.
    u32(head, rate * bps);
    u16(head, uint16_t(bps));
    u16(head, uint16_t(bits));
    head.append(fmtExtension, '\0');
    head += "data";
    u32(head, uint32_t(dataSize));

    FILE* file = std::fopen(path().c_str(), "wb");
    if (!file) {
        if (error)
            *error = path() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    std::vector<uint8_t> block(size_t(65536) * bps);
    // Goes in blocks to bound the memory: 100000 frames are written as 65536 and then 34464.
    for (uint64_t done = 0; ok && done < frames;) {
        const uint64_t n = std::min<uint64_t>(65536, frames - done);
        samples(done, n, block.data());
        ok = std::fwrite(block.data(), 1, size_t(n * bps), file) == size_t(n * bps);
        done += n;
    }
    // Closing flushes what stdio still buffers, so a full disk may show only here. It happens
    // after a failed write too, to release the file.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok && error)
        *error = path() + ": " + std::strerror(errno);
    return ok;
}
