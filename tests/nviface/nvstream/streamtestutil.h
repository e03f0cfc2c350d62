// SPDX-License-Identifier: MIT
#pragma once

#include "diagnosticscapture.h"

#include <QByteArray>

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
