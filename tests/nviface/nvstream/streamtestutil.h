#pragma once

#include <QByteArray>
#include <QString>

#include <iostream>
#include <sstream>
#include <vector>

// Bytes from a hex string with any spacing: "31 2A 00 05".
inline std::vector<uint8_t> hexBytes(const char* hex)
{
    const QByteArray b = QByteArray::fromHex(QByteArray(hex));
    return std::vector<uint8_t>(b.begin(), b.end());
}

inline QByteArray hexArg(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

inline std::vector<uint8_t> toBytes(const QByteArray& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Collects what the protocol classes print on standard output.
class CoutCapture
{
public:
    CoutCapture()
        : m_old(std::cout.rdbuf(m_text.rdbuf()))
    {
    }
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    QString text() const { return QString::fromStdString(m_text.str()); }

private:
    std::stringstream m_text;
    std::streambuf* m_old;
};
