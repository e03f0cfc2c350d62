// SPDX-License-Identifier: MIT
#pragma once

#include "pelendian.h"
#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <streambuf>

// Stream buffer reading straight from a caller's byte block (not copied,
// not owned). Only a get area; no put area, no seeking.
class PELCOMMON_EXPORT ByteStreamBuffer : public std::streambuf
{
public:
    ByteStreamBuffer(const uint8_t* data, size_t length);

    void reset(const uint8_t* data, size_t length);
    size_t bytesAvailable() const { return static_cast<size_t>(egptr() - gptr()); }

    // The unread bytes, for readers that copy fixed fields themselves.
    const char* current() const { return gptr(); }
    void advance(size_t n) { gbump(static_cast<int>(n)); }
};

// Input stream over one received block. Reading past the end copies what
// is left, sets failbit and eofbit, and leaves the rest of the destination
// untouched, so decoders zero their fields before reading.
class PELCOMMON_EXPORT ByteStream : public std::istream
{
public:
    ByteStream(const uint8_t* data, size_t length);

    // Points the stream at another block and clears its state. Building a
    // std::istream costs more than decoding a small payload, so a decoder
    // that reads block after block keeps one stream.
    void reset(const uint8_t* data, size_t length);

    size_t bytesAvailable() const { return m_buffer.bytesAvailable(); }

    // read() with the same result, but a plain copy when the bytes are
    // there: the stream's sentry and virtual calls cost more than the
    // copy of a two- or four-byte field.
    void take(void* dst, size_t n)
    {
        if (n <= m_buffer.bytesAvailable() && rdstate() == goodbit) {
            std::memcpy(dst, m_buffer.current(), n);
            m_buffer.advance(n);
            return;
        }
        read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    }

    // The byte `at` places ahead, not taken; -1 past the end or once the
    // stream has failed.
    int peekAt(size_t at) const
    {
        return at < m_buffer.bytesAvailable() && rdstate() == goodbit ? uint8_t(m_buffer.current()[at]) : -1;
    }

    // Passes over n bytes; past the end it stops there with failbit and
    // eofbit set, as read() would.
    void skip(size_t n)
    {
        const size_t available = m_buffer.bytesAvailable();
        if (n <= available && rdstate() == goodbit) {
            m_buffer.advance(n);
            return;
        }
        m_buffer.advance(available);
        setstate(failbit | eofbit);
    }

    // A little-endian integer field; missing bytes read as zero.
    template <typename T>
    T takeLE()
    {
        uint8_t bytes[sizeof(T)] = {};
        take(bytes, sizeof(T));
        return PelEndian::loadLE<T>(bytes);
    }

private:
    ByteStreamBuffer m_buffer;
};
