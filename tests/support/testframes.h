// SPDX-License-Identifier: MIT
#pragma once

// Frames as a recorder sends them on its discovery and command ports: '*',
// the code, the payload's length, the payload and the CRC. Built byte by
// byte so that the tests do not lean on the encoders under test.

#include <QByteArray>

#include <cstdint>

namespace TestFrames {

QByteArray frame(uint8_t code, const QByteArray& payload);

} // namespace TestFrames
