// SPDX-License-Identifier: MIT
#include "pelwavdiskqueue.h"

#include "pelendian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const uint8_t* p, size_t n, size_t* done)
{
    *done = 0;
    while (*done < n) {
        const ssize_t k = ::write(fd, p + *done, n - *done);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        *done += static_cast<size_t>(k);
    }
    return true;
}

bool writeAt(int fd, uint32_t value, off_t offset)
{
    uint8_t le[4];
    PelEndian::storeLE<uint32_t>(le, value);
    return pwrite(fd, le, sizeof le, offset) == static_cast<ssize_t>(sizeof le);
}

} // namespace

PelWavDiskQueue::PelWavDiskQueue()
{
    m_ends.reserve(2048);
}

// Space for the next ClaimStep bytes of samples (or the write at hand, if
// larger), from where the file now ends. Only a hint: where it cannot be
// had, the writes that follow say whether the disk can take them.
void PelWavDiskQueue::claim(int fd, size_t size)
{
    if (m_written + size <= m_nextClaim)
        return;
    const off_t want = std::max(ClaimStep, static_cast<off_t>(size));
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, end, want) == 0)
        m_claimed = m_written + static_cast<uint64_t>(want);
    // Taken or refused, asked again only a step further on: a file system
    // without the call costs no system call a write.
    m_nextClaim = m_written + static_cast<uint64_t>(want);
}

// After a failed write the file is left alone until restart(), so that it
// ends with the last chunk that went whole.
bool PelWavDiskQueue::writeBuffer(int fd)
{
    if (m_failed)
        return false;
    claim(fd, m_fill);
    size_t done = 0;
    if (!writeAll(fd, m_buffer.get(), m_fill, &done)) {
        const auto end = std::upper_bound(m_ends.begin(), m_ends.end(), done);
        done = end == m_ends.begin() ? 0 : *(end - 1);
        m_failed = true;
    }
    m_written += done;
    m_fill = 0;
    m_ends.clear();
    return !m_failed;
}

void PelWavDiskQueue::grow(size_t need)
{
    // Doubling from 64 KiB: a stream that fills the whole buffer copies
    // under 2 MiB once on the way, in the first second of its first file.
    size_t capacity = std::max<size_t>(m_capacity * 2, 65536);
    while (capacity < need)
        capacity *= 2;
    capacity = std::min(capacity, BufferSize);
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
    if (m_fill > 0)
        std::memcpy(bigger.get(), m_buffer.get(), m_fill);
    m_buffer = std::move(bigger);
    m_capacity = capacity;
}

void PelWavDiskQueue::take(const uint8_t* data, size_t size, unsigned reverseWidth)
{
    if (!m_buffer || m_fill + size > m_capacity)
        grow(m_fill + size);
    if (reverseWidth >= 2)
        PelEndian::copyReversed(m_buffer.get() + m_fill, data, size, reverseWidth);
    else
        std::memcpy(m_buffer.get() + m_fill, data, size);
    m_fill += size;
    m_ends.push_back(m_fill);
}

bool PelWavDiskQueue::append(int fd, const uint8_t* data, size_t size, unsigned reverseWidth, size_t frameBytes)
{
    if (m_failed)
        return false;
    if (m_fill + size > BufferSize && !writeBuffer(fd))
        return false;
    if (size > BufferSize && reverseWidth >= 2) {
        // The bytes must change on the way, so they go through the buffer
        // in pieces of whole frames, each kept whole by a failed write.
        const size_t unit = frameBytes >= reverseWidth ? frameBytes : reverseWidth;
        const size_t piece = BufferSize / unit * unit;
        while (size > 0) {
            const size_t n = size < piece ? size : piece;
            if (m_fill + n > BufferSize && !writeBuffer(fd))
                return false;
            take(data, n, reverseWidth);
            data += n;
            size -= n;
        }
        return true;
    }
    if (size > BufferSize) {
        // Too large to copy: written here and now, after what went before.
        claim(fd, size);
        size_t done = 0;
        if (writeAll(fd, data, size, &done))
            m_written += done;
        else
            m_failed = true;
        return !m_failed;
    }
    take(data, size, reverseWidth);
    return true;
}

bool PelWavDiskQueue::flush(int fd)
{
    return m_fill == 0 ? !m_failed : writeBuffer(fd);
}

bool PelWavDiskQueue::syncSizes(int fd, uint32_t riffSize, off_t riffOffset, uint32_t dataSize, off_t dataOffset)
{
    if (!flush(fd))
        return false;
    m_failed = !(writeAt(fd, riffSize, riffOffset) && writeAt(fd, dataSize, dataOffset));
    return !m_failed;
}

void PelWavDiskQueue::restart()
{
    m_fill = 0;
    m_ends.clear();
    m_written = 0;
    m_claimed = 0;
    m_nextClaim = 0;
    m_failed = false;
}
