// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// Single-channel WAV recordings laid out the way a recorder writes them:
// RIFF, WAVE, a LIST/INFO chunk before `fmt `, then `data`, little-endian
// samples of a known signal. Written without the library's own WAV code so
// that it checks that code rather than mirrors it.
struct WavFixture
{
    enum Signal
    {
        Ramp,
        Sine,
        Noise,
        Zero
    };

    std::string dir = ".";
    std::string prefix = "REC"; // the three characters before the serial
    uint16_t serial = 1234;
    std::string deviceName = "Hydrel HF";
    int64_t start = 1487000000; // UTC seconds of the first sample
    uint32_t rate = 48000;
    unsigned bits = 24; // 8, 16, 24 or 32
    uint64_t frames = 48000; // samples actually written (one second)
    int64_t declaredFrames = -1; // size in the `data` header; -1: frames
    Signal signal = Ramp;
    double frequency = 1000.0; // of the sine
    uint64_t seed = 0; // 0: the serial
    uint16_t fmtExtension = 0; // extra bytes after the 16-byte format

    // Metadata in the INFO texts.
    std::string firmware = "RecFw 2.14";
    double voltsPk = 3.0;
    int sensitivity = -180; // dB re 1 V/uPa
    double humidity = 45.7; // %RH
    double temperature = 21.9; // degrees C
    int maxCount = 8388607;
    uint64_t seqNum = 0;

    // <prefix><serial>_YYYYMMDD_HHMMSS.wav, the serial in four digits.
    std::string fileName() const;
    std::string path() const { return dir + "/" + fileName(); }
    uint32_t bytesPerSample() const { return bits / 8; }
    // Bytes before the first sample.
    uint32_t headerSize() const;

    // The little-endian bytes of frames [first, first + count).
    void samples(uint64_t first, uint64_t count, uint8_t* out) const;
    // The signed value of one frame.
    int64_t value(uint64_t frame) const;

    // Writes path(); on failure returns false and says why.
    bool write(std::string* error = nullptr) const;
};
