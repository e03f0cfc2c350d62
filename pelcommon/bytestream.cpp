#include "bytestream.h"

ByteStreamBuffer::ByteStreamBuffer(const uint8_t* data, size_t length)
{
    // The get area must be char*, but we never write through it.
    char* begin = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    setg(begin, begin, begin + length);
}

size_t ByteStreamBuffer::bytesAvailable() const
{
    return static_cast<size_t>(egptr() - gptr());
}

ByteStream::ByteStream(const uint8_t* data, size_t length)
    : std::istream(nullptr)
    , m_buffer(data, length)
{
    rdbuf(&m_buffer);
}

size_t ByteStream::bytesAvailable() const
{
    return m_buffer.bytesAvailable();
}
