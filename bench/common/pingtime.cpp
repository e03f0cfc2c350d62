// SPDX-License-Identifier: MIT
#include "pingtime.h"

#include "timedrun.h"

#include <QRegularExpression>

// Takes the second number, the average, from ping's closing summary: "= 1.0/2.5/4.0/0.3 ms" gives
// 2.5. A failed run has no output to match.
double pingRoundTripMs(const QString& address)
{
    const TimedRun t = TimedRun::of(QStringLiteral("ping"), {"-c", "10", "-i", "0.2", "-q", "-n", address}, 30000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= [0-9.]+/([0-9.]+)/")).match(t.out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}
