#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

// Stream buffer reading straight from a caller's byte block (not copied,
// not owned). Only a get area; no put area, no seeking.
class ByteStreamBuffer : public std::streambuf
{
public:
    ByteStreamBuffer(const uint8_t* data, size_t length);

    size_t bytesAvailable() const;
};

// Input stream over one received block. Reading past the end copies what
// is left, sets failbit and eofbit, and leaves the rest of the destination
// untouched, so decoders zero their fields before reading.
class ByteStream : public std::istream
{
public:
    ByteStream(const uint8_t* data, size_t length);

    size_t bytesAvailable() const;

private:
    ByteStreamBuffer m_buffer;
};
