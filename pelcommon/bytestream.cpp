// SPDX-License-Identifier: MIT
#include "bytestream.h"

ByteStreamBuffer::ByteStreamBuffer(const uint8_t* data, size_t length)
{
    reset(data, length);
}

void ByteStreamBuffer::reset(const uint8_t* data, size_t length)
{
    // The get area must be char*, but we never write through it.
    char* begin = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    setg(begin, begin, begin + length);
}

ByteStream::ByteStream(const uint8_t* data, size_t length)
    : std::istream(nullptr)
    , m_buffer(data, length)
{
    rdbuf(&m_buffer);
}

void ByteStream::reset(const uint8_t* data, size_t length)
{
    m_buffer.reset(data, length);
    clear();
}
