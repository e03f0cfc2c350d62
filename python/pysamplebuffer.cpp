// SPDX-License-Identifier: MIT
#include "pysamplebuffer.h"

#include <algorithm>
#include <utility>

namespace py = pybind11;

namespace {

template <typename T>
py::array handOver(std::vector<T>& values, size_t frames, int channels)
{
    auto* owned = new std::vector<T>(std::move(values));
    values = std::vector<T>();
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({py::ssize_t(frames), py::ssize_t(channels)}, owned->data(), owner);
}

} // namespace

bool PySampleBuffer::setFormat(int channels, int bits, QString* why)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        *why = QStringLiteral("samples of %1 bits cannot be read (8, 16, 24 or 32)").arg(bits);
        return false;
    }
    if (channels < 1) {
        *why = QStringLiteral("no channels");
        return false;
    }
    if (m_frames > 0 && (channels != m_channels || bits != m_bits)) {
        *why = QStringLiteral("the format changed from %1 channel(s) of %2 bits to %3 of %4 bits")
                   .arg(m_channels)
                   .arg(m_bits)
                   .arg(channels)
                   .arg(bits);
        return false;
    }
    m_channels = channels;
    m_bits = bits;
    return true;
}

void PySampleBuffer::reserve(size_t frames)
{
    const size_t n = frames * size_t(m_channels);
    if (m_bits == 8)
        m_u8.reserve(n);
    else if (m_bits == 16)
        m_i16.reserve(n);
    else
        m_i32.reserve(n);
}

void PySampleBuffer::append(const uint8_t* b, size_t frames, bool bigEndian)
{
    const size_t n = frames * size_t(m_channels);
    switch (m_bits) {
    case 8:
        m_u8.insert(m_u8.end(), b, b + n);
        break;
    case 16: {
        const size_t at = m_i16.size();
        m_i16.resize(at + n);
        int16_t* out = m_i16.data() + at;
        for (size_t i = 0; i < n; ++i, b += 2)
            out[i] = int16_t(bigEndian ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
        break;
    }
    case 24: {
        const size_t at = m_i32.size();
        m_i32.resize(at + n);
        int32_t* out = m_i32.data() + at;
        // The top byte first into the top of the word; the arithmetic shift
        // back down carries its sign.
        for (size_t i = 0; i < n; ++i, b += 3) {
            const uint32_t u = bigEndian ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8)
                                         : (uint32_t(b[2]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[0]) << 8);
            out[i] = int32_t(u) >> 8;
        }
        break;
    }
    case 32: {
        const size_t at = m_i32.size();
        m_i32.resize(at + n);
        int32_t* out = m_i32.data() + at;
        for (size_t i = 0; i < n; ++i, b += 4) {
            const uint32_t u = bigEndian
                ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
                : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
            out[i] = int32_t(u);
        }
        break;
    }
    default:
        return;
    }
    m_frames += frames;
}

void PySampleBuffer::truncate(size_t frames)
{
    if (frames >= m_frames)
        return;
    const size_t n = frames * size_t(m_channels);
    m_u8.resize(std::min(m_u8.size(), n));
    m_i16.resize(std::min(m_i16.size(), n));
    m_i32.resize(std::min(m_i32.size(), n));
    m_frames = frames;
}

py::array PySampleBuffer::take()
{
    const size_t frames = m_frames;
    m_frames = 0;
    const int channels = std::max(m_channels, 1);
    switch (m_bits) {
    case 8:
        return handOver(m_u8, frames, channels);
    case 16:
        return handOver(m_i16, frames, channels);
    default:
        // Also a buffer that never got a format: an empty int32 array.
        return handOver(m_i32, frames, channels);
    }
}
