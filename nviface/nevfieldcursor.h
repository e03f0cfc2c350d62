// SPDX-License-Identifier: MIT
#pragma once

#include "bytestream.h"
#include "pelendian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Reads a peer's fields one after the other from a received block, in the
// byte order of its channel: discovery and the command channel are
// little-endian, the data stream big-endian. Whatever the peer left out
// reads as zero (texts as empty) and leaves the stream failed, so a short
// block never yields bytes of an earlier one. Every decoder in this library
// reads through one of these, so that rule holds everywhere.
class NevFieldCursor
{
public:
    enum ByteOrder
    {
        LittleEndian,
        BigEndian
    };

    NevFieldCursor(ByteStream* stream, ByteOrder order)
        : m_stream(stream)
        , m_order(order)
        , m_start(stream->bytesAvailable())
    { }

    // An integer field, or an enumeration stored in its underlying type.
    template <typename T>
    T get()
    {
        using Field =
            typename std::conditional_t<std::is_enum<T>::value, std::underlying_type<T>, std::enable_if<true, T>>::type;
        uint8_t bytes[sizeof(Field)] = {};
        m_stream->take(bytes, sizeof(Field));
        const Field value = m_order == BigEndian ? PelEndian::loadBE<Field>(bytes) : PelEndian::loadLE<Field>(bytes);
        return static_cast<T>(value);
    }

    // Up to n bytes as they are; returns how many there were.
    size_t bytes(void* dst, size_t n)
    {
        const size_t there = n <= remaining() ? n : remaining();
        m_stream->take(dst, n);
        return there;
    }

    // A fixed-width text: ends at its first NUL or at the field's end.
    std::string text(size_t width)
    {
        char fixed[32] = {};
        std::vector<char> large;
        char* chars = fixed;
        if (width > sizeof(fixed)) {
            large.assign(width, '\0');
            chars = large.data();
        }
        m_stream->take(chars, width);
        size_t length = 0;
        while (length < width && chars[length] != '\0')
            ++length;
        return std::string(chars, length);
    }

    void skip(size_t n) { m_stream->skip(n); }
    // Reserved bytes up to `offset` from where this cursor began, so that a
    // record of fixed size ends where the next one starts.
    void skipTo(size_t offset)
    {
        if (offset > taken())
            skip(offset - taken());
    }

    size_t remaining() const { return m_stream->bytesAvailable(); }
    size_t taken() const { return m_start - remaining(); }

private:
    ByteStream* m_stream;
    ByteOrder m_order;
    size_t m_start;
};
