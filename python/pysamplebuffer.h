// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/numpy.h>

#include <QString>

#include <cstddef>
#include <cstdint>

// Sample values as a script gets them: a row a frame, a column a channel,
// in the machine's own byte order. 16-bit samples are int16, 24- and 32-bit
// ones int32 (24-bit sign-extended, so the values are the recorder's own),
// 8-bit ones uint8 as WAV stores them.
class PySampleBuffer
{
public:
    PySampleBuffer() = default;
    PySampleBuffer(PySampleBuffer&& other) noexcept;
    PySampleBuffer& operator=(PySampleBuffer&& other) noexcept;
    PySampleBuffer(const PySampleBuffer&) = delete;
    PySampleBuffer& operator=(const PySampleBuffer&) = delete;
    ~PySampleBuffer();

    // The format of what follows; false with *why set when the buffer
    // already holds samples of another one, or bits is none of 8, 16, 24, 32.
    bool setFormat(int channels, int bits, QString* why);
    int channels() const { return m_channels; }
    int bits() const { return m_bits; }
    size_t bytesPerFrame() const { return size_t(m_channels) * size_t(m_bits / 8); }

    // Room for this many frames in all, once the format is set: a long
    // recording then grows without being moved.
    void reserve(size_t frames);
    // Whole frames of packed samples in the given byte order.
    void append(const uint8_t* bytes, size_t frames, bool bigEndian);
    size_t frames() const { return m_frames; }
    // Keeps the first `frames` frames only.
    void truncate(size_t frames);

    // The frames so far as an array of shape (frames, channels), handed
    // over without a copy; the buffer is empty after, its format kept.
    pybind11::array take();

private:
    // Bytes one value takes in the array.
    size_t valueBytes() const { return m_bits == 8 ? 1 : m_bits == 16 ? 2 : 4; }
    // Grows the memory (realloc: a large block is remapped, not copied, and
    // never cleared first) to hold `values` values.
    void ensure(size_t values);

    int m_channels = 0;
    int m_bits = 0;
    size_t m_frames = 0;
    // malloc'd, handed to numpy as it is.
    void* m_data = nullptr;
    size_t m_capacity = 0; // values
};
