// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

// Gathers a WAV file's samples into large writes: a live stream comes in
// chunks of little more than a kilobyte, and a system call for each costs
// more than the copy. The writes happen in the caller's thread when the
// buffer is full or when told, so a failure shows at the hand-over or wait
// that made the write.
class PELCOMMON_EXPORT PelWavDiskQueue
{
public:
    // Room for a second of a 512 kS/s 24-bit stream (1.5 MB), so that such
    // a stream costs one write a second, as the sizes that follow each
    // second flush the buffer anyway: cut into 1 MiB writes and the rest,
    // the same bytes cost the system 5 % more. A thread writing one buffer
    // while the next filled gained nothing: the sizes wait for the samples,
    // and each hand-over cost two wake-ups.
    static constexpr size_t BufferSize = 2097152;
    // Disk space is claimed ahead of the samples this much at a time. A
    // file system then has its blocks at hand when the pages are written
    // (a third less system time on ext4 for a fast stream, fewer pieces
    // when many files grow at once); a file cut off by a crash keeps up
    // to this much beyond its end, which no reader sees.
    static constexpr off_t ClaimStep = 16 * 1048576;

    PelWavDiskQueue();

    PelWavDiskQueue(const PelWavDiskQueue&) = delete;
    PelWavDiskQueue& operator=(const PelWavDiskQueue&) = delete;

    // Samples for the file: false when this or an earlier write failed
    // (nothing more goes to that file). With a reverseWidth of 2 or more,
    // each sample of that many bytes is stored with its bytes reversed,
    // in the same copy that takes it into the buffer; frameBytes (a
    // multiple of the width) is where such a chunk, too large for the
    // buffer, may be cut.
    bool append(int fd, const uint8_t* data, size_t size, unsigned reverseWidth = 0, size_t frameBytes = 0);
    // Writes what was appended, then the two size fields, each at its
    // offset, so that they never count samples not yet written.
    bool syncSizes(int fd, uint32_t riffSize, off_t riffOffset, uint32_t dataSize, off_t dataOffset);
    // Writes what was appended.
    bool flush(int fd);
    // Forgets what was appended and not written; for a new file.
    void restart();
    // Whether space was claimed past what was written, which only a
    // truncation to the file's length gives back.
    bool claimedBeyondEnd() const { return m_claimed > m_written; }

    // Bytes written since restart(): of a write cut short, the chunks
    // (appends) that went whole.
    uint64_t written() const { return m_written; }
    bool failed() const { return m_failed; }

private:
    bool writeBuffer(int fd);
    void take(const uint8_t* data, size_t size, unsigned reverseWidth);
    void claim(int fd, size_t size);

    // Makes room for `need` bytes (at most BufferSize), keeping those held.
    void grow(size_t need);

    // Left uninitialised: a slow stream touches only the pages it fills.
    // Taken at the first sample and grown with the samples up to
    // BufferSize, so that a writer that never gets one (a merge that finds
    // nothing to merge) costs nothing, and a short file no 2 MiB.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    // Where the chunks in the buffer end: a write cut short keeps those whole.
    std::vector<size_t> m_ends;
    size_t m_fill = 0;
    uint64_t m_written = 0;
    // Sample bytes the claimed space holds, counted as m_written is, and
    // where the next claim is due.
    uint64_t m_claimed = 0;
    uint64_t m_nextClaim = 0;
    bool m_failed = false;
};
