// SPDX-License-Identifier: MIT
#include "circularbytebuffer.h"

#include <algorithm>
#include <cstring>

CircularByteBuffer::CircularByteBuffer(size_t capacity)
    : readIndex(0)
    , writeIndex(0)
    , count(0)
    , capacity(capacity)
    , storage(new uint8_t[capacity ? capacity : 1])
{ }

CircularByteBuffer::~CircularByteBuffer()
{
    delete[] storage;
}

size_t CircularByteBuffer::write(const uint8_t* src, size_t n)
{
    const size_t k = std::min<size_t>(n, capacity - count);
    if (k == 0)
        return 0;
    // With capacity 8, writeIndex 6 and k 5, tail is 2: two bytes go to 6 and 7, three to 0 to 2,
    // and writeIndex becomes 3.
    const size_t tail = capacity - writeIndex;
    if (k <= tail) {
        std::memcpy(storage + writeIndex, src, k);
        writeIndex += k;
        if (writeIndex == capacity)
            writeIndex = 0;
    } else {
        std::memcpy(storage + writeIndex, src, tail);
        std::memcpy(storage, src + tail, k - tail);
        writeIndex = k - tail;
    }
    count += k;
    return k;
}

size_t CircularByteBuffer::read(uint8_t* dst, size_t n)
{
    const size_t k = std::min<size_t>(n, count);
    if (k == 0)
        return 0;
    const size_t tail = capacity - readIndex;
    if (k <= tail) {
        std::memcpy(dst, storage + readIndex, k);
        readIndex += k;
        // Taking exactly tail bytes leaves the index at capacity, one past the storage.
        if (readIndex == capacity)
            readIndex = 0;
    } else {
        std::memcpy(dst, storage + readIndex, tail);
        std::memcpy(dst + tail, storage, k - tail);
        readIndex = k - tail;
    }
    count -= k;
    return k;
}

size_t CircularByteBuffer::peek(uint8_t* dst, size_t n, size_t offset) const
{
    // Without this, an offset beyond the held bytes would make count - offset wrap to a huge
    // value.
    if (offset >= count)
        return 0;
    const size_t k = std::min<size_t>(n, count - offset);
    const size_t start = (readIndex + offset) % capacity;
    const size_t tail = capacity - start;
    if (k <= tail) {
        std::memcpy(dst, storage + start, k);
    } else {
        std::memcpy(dst, storage + start, tail);
        std::memcpy(dst + tail, storage, k - tail);
    }
    return k;
}

size_t CircularByteBuffer::skip(size_t n)
{
    const size_t k = std::min<size_t>(n, count);
    readIndex = (readIndex + k) % capacity;
    count -= k;
    return k;
}

size_t CircularByteBuffer::find(uint8_t byte, size_t limit) const
{
    const size_t n = std::min<size_t>(limit, count);
    if (n == 0)
        return npos;
    const size_t tail = std::min<size_t>(n, capacity - readIndex);
    if (const void* hit = std::memchr(storage + readIndex, byte, tail))
        return size_t(static_cast<const uint8_t*>(hit) - (storage + readIndex));
    if (const void* hit = std::memchr(storage, byte, n - tail))
        return tail + size_t(static_cast<const uint8_t*>(hit) - storage);
    return npos;
}

uint8_t* CircularByteBuffer::writeSpace(size_t* room)
{
    if (count == 0)
        readIndex = writeIndex = 0;
    if (count == capacity)
        *room = 0;
    else
        *room = writeIndex >= readIndex ? capacity - writeIndex : readIndex - writeIndex;
    return storage + writeIndex;
}

void CircularByteBuffer::commit(size_t n)
{
    n = std::min<size_t>(n, capacity - count);
    writeIndex = (writeIndex + n) % capacity;
    count += n;
}
