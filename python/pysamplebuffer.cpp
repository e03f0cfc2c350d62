// SPDX-License-Identifier: MIT
#include "pysamplebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace py = pybind11;

namespace {

// One loop per width and order, with nothing to decide per sample.
template <bool Big>
void decode16(const uint8_t* b, size_t n, int16_t* out)
{
    // The bytes are joined as int and then narrowed, which gives the sign: FF FE in big-endian
    // order is 65534 and becomes -2.
    for (size_t i = 0; i < n; ++i, b += 2)
        out[i] = int16_t(Big ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
}

template <bool Big>
void decode24(const uint8_t* b, size_t n, int32_t* out)
{
    // The top byte into the top of the word; the arithmetic shift back down
    // carries its sign.
    for (size_t i = 0; i < n; ++i, b += 3) {
        // FF FF FE in big-endian order becomes FFFFFE00, and the shift by 8 gives -2. Shifting
        // without moving it to the top first would give 16777214.
        const uint32_t u = Big ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8)
                               : (uint32_t(b[2]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[0]) << 8);
        out[i] = int32_t(u) >> 8;
    }
}

template <bool Big>
void decode32(const uint8_t* b, size_t n, int32_t* out)
{
    for (size_t i = 0; i < n; ++i, b += 4) {
        // Each byte is widened to unsigned before its shift, as a byte of 80 or more (hex) shifted
        // by 24 would not fit a signed int.
        const uint32_t u = Big ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
                               : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
        out[i] = int32_t(u);
    }
}

} // namespace

// Leaves the work to the assignment, which frees m_data first. The members must therefore have
// their empty defaults before this body runs.
PySampleBuffer::PySampleBuffer(PySampleBuffer&& other) noexcept
{
    *this = std::move(other);
}

PySampleBuffer& PySampleBuffer::operator=(PySampleBuffer&& other) noexcept
{
    // Without this test, moving a buffer onto itself would free the block and then lose it.
    if (this != &other) {
        std::free(m_data);
        m_channels = other.m_channels;
        m_bits = other.m_bits;
        // The source is left empty but keeps its channels and bits, so it can still be appended
        // to.
        m_frames = std::exchange(other.m_frames, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

PySampleBuffer::~PySampleBuffer()
{
    std::free(m_data);
}

// Must succeed before append() stores anything. On failure `why` is set and the buffer is
// unchanged. While frames are held only the same format is accepted, since the block has one
// layout throughout.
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
    // The capacity counts values, not bytes, so a block for 1000 values of 16 bits must not pass
    // as one for 1000 values of 32 bits. A change of channels alone keeps the block.
    if (m_frames == 0 && bits != m_bits) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }
    m_channels = channels;
    m_bits = bits;
    return true;
}

void PySampleBuffer::ensure(size_t values)
{
    if (values <= m_capacity)
        return;
    // At least doubles, so that many small appends do not each copy the block: from 1000, a need
    // of 1001 gives 2000 and a need of 5000 gives 5000.
    const size_t capacity = std::max(values, m_capacity * 2);
    void* grown = std::realloc(m_data, capacity * valueBytes());
    // When realloc fails the old block is still valid and m_data still points to it, so the
    // samples held so far survive the exception.
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    m_capacity = capacity;
}

// `frames` is the total to make room for, not an addition to those held. Before a format is set
// this does nothing, as the size of a value is not known.
void PySampleBuffer::reserve(size_t frames)
{
    if (m_bits)
        ensure(frames * size_t(m_channels));
}

// `b` must hold frames * channels values at their packed width. For 24 bits that is 3 bytes each,
// though each takes 4 once stored. The byte order has no effect on 8-bit samples.
void PySampleBuffer::append(const uint8_t* b, size_t frames, bool bigEndian)
{
    if (!m_bits || frames == 0)
        return;
    // Positions are counted in values: with 10 frames of 2 channels held, the new samples start at
    // 20.
    const size_t at = m_frames * size_t(m_channels);
    const size_t n = frames * size_t(m_channels);
    ensure(at + n);
    switch (m_bits) {
    case 8:
        std::copy(b, b + n, static_cast<uint8_t*>(m_data) + at);
        break;
    case 16:
        (bigEndian ? decode16<true> : decode16<false>)(b, n, static_cast<int16_t*>(m_data) + at);
        break;
    case 24:
        (bigEndian ? decode24<true> : decode24<false>)(b, n, static_cast<int32_t*>(m_data) + at);
        break;
    default:
        (bigEndian ? decode32<true> : decode32<false>)(b, n, static_cast<int32_t*>(m_data) + at);
        break;
    }
    // Counted last, so if growing the block throws, the buffer still holds exactly what it did
    // before.
    m_frames += frames;
}

// Can only shorten. The block keeps its size, and later appends overwrite the dropped frames.
void PySampleBuffer::truncate(size_t frames)
{
    m_frames = std::min(m_frames, frames);
}

// Hands the block over without copying and leaves the buffer empty. The format stays, so appending
// can go on into a new block.
py::array PySampleBuffer::take()
{
    const py::ssize_t frames = py::ssize_t(m_frames);
    // A buffer that never got a format has no channels; it gives the shape (0, 1).
    const py::ssize_t channels = std::max(m_channels, 1);
    // numpy frees it with the array; an empty buffer still gives an array.
    void* data = m_data ? m_data : std::malloc(1);
    // From here the capsule owns the block, so the members are cleared to keep the destructor from
    // freeing it a second time.
    py::capsule owner(data, [](void* p) { std::free(p); });
    m_data = nullptr;
    m_capacity = 0;
    m_frames = 0;
    switch (m_bits) {
    case 8:
        // Passing an owner makes the array use the block in place. Each row is a frame and each
        // column a channel, which matches the order in which append() stores the values.
        return py::array_t<uint8_t>({frames, channels}, static_cast<uint8_t*>(data), owner);
    case 16:
        return py::array_t<int16_t>({frames, channels}, static_cast<int16_t*>(data), owner);
    default:
        // Also a buffer that never got a format: an empty int32 array.
        return py::array_t<int32_t>({frames, channels}, static_cast<int32_t*>(data), owner);
    }
}
