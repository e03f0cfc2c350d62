// SPDX-License-Identifier: MIT
#pragma once

// Moments written the way tests think of them, in UTC whatever the zone the
// suite runs in.

#include <QDateTime>
#include <QString>

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// "yyyy-MM-dd hh:mm:ss".
inline QDateTime utc(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    t.setTimeSpec(Qt::UTC);
    return t;
}
