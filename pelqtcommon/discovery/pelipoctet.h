// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>

#include <cstdint>

// Position of one field of an address editor, left to right.
enum PelIpOctet : uint8_t
{
    FirstOctet = 0,
    SecondOctet = 1,
    ThirdOctet = 2,
    FourthOctet = 3,
};
Q_DECLARE_METATYPE(PelIpOctet)
