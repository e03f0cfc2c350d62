// SPDX-License-Identifier: MIT
#pragma once

// Command responses as a recorder sends them (frame() puts them in frames),
// built byte by byte so that the tests do not lean on the encoder under test.

#include "testframes.h"

#include <QByteArray>

namespace ControlTestFrames {

inline QByteArray text(const char* s, int width)
{
    QByteArray t(s);
    t = t.left(width);
    t.append(QByteArray(width - t.size(), '\0'));
    return t;
}

// An enquiry response with `sections` optional sections, holding as many
// bytes as a device of that version sends (plus junk past the last one we
// read, for versions above 5).
inline QByteArray enquiryPayload(int sections)
{
    QByteArray p = QByteArray::fromHex("3412"); // serial 0x1234
    p += text("V1.2.3", 8); // firmware version
    p += text("2024-05-01 12:00", 18); // build date
    p += QByteArray::fromHex("05"
                             "07"
                             "abcd"); // type 5, status 7, reserved
    p += char(sections);
    if (sections >= 1)
        p += QByteArray::fromHex("56ff"); // sensitivity -170
    if (sections >= 3)
        p += QByteArray::fromHex("fbff"
                                 "3700"
                                 "03"
                                 "58"
                                 "04"
                                 "03"); // -5, 55, 3, 88 %, rev 4, link 3
    if (sections >= 4)
        p += text("R2.0", 8) + QByteArray::fromHex("0102"); // release, sync 1, source 2
    if (sections >= 5)
        p += QByteArray("HF-Model X") + '\0';
    if (sections >= 6)
        p += QByteArray::fromHex("deadbeef");
    return p;
}

} // namespace ControlTestFrames
