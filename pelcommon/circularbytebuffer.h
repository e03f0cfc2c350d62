// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>

// Fixed-capacity byte ring between a socket and a frame processor. Never
// grows and never blocks: an overlong write is truncated and a read of more
// than is held is shortened, both visible only in the returned count.
// The processors read `count` directly to see whether a frame is complete.
class PELCOMMON_EXPORT CircularByteBuffer
{
public:
    explicit CircularByteBuffer(size_t capacity);
    ~CircularByteBuffer();

    CircularByteBuffer(const CircularByteBuffer&) = delete;
    CircularByteBuffer& operator=(const CircularByteBuffer&) = delete;

    size_t write(const uint8_t* src, size_t n);
    size_t read(uint8_t* dst, size_t n);
    // Copies up to n bytes starting `offset` bytes into the held data,
    // without taking them.
    size_t peek(uint8_t* dst, size_t n, size_t offset = 0) const;
    // Drops up to n bytes from the front; returns how many were dropped.
    size_t skip(size_t n);
    // Where the first of the held bytes before `limit` equal to `byte` is,
    // counted from the front; `npos` when none is.
    size_t find(uint8_t byte, size_t limit) const;

    static constexpr size_t npos = size_t(-1);

    size_t freeSpace() const { return capacity - count; }

    // For a reader that fills the ring in place (a socket read straight
    // into it): the free room after the held bytes up to the end of the
    // storage, then commit() for what was put there. An empty ring starts
    // again at the front, so that room is rarely cut by the wrap.
    uint8_t* writeSpace(size_t* room);
    void commit(size_t n);
    // The next n held bytes where they lie, for a decoder that reads them
    // without a copy; null when fewer are held or they wrap around the end.
    const uint8_t* contiguous(size_t n) const
    {
        return n <= count && readIndex + n <= capacity ? storage + readIndex : nullptr;
    }

    uint64_t readIndex;
    uint64_t writeIndex;
    uint64_t count;
    uint64_t capacity;
    uint8_t* storage;
};
