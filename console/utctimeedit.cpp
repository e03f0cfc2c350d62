// SPDX-License-Identifier: MIT
#include "utctimeedit.h"

#include <QLabel>

// Sets up a date and time edit that works in UTC and keeps a sibling label in step: each change of
// value runs showLocal(), which the constructor also calls once for the starting value.
UtcTimeEdit::UtcTimeEdit(const QString& name, const QString& localName, QWidget* parent)
    : QDateTimeEdit(parent)
    , m_local(new QLabel(parent))
{
    setObjectName(name);
    setTimeSpec(Qt::UTC);
    setDisplayFormat(format());
    setCalendarPopup(true);
    m_local->setObjectName(localName);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &UtcTimeEdit::showLocal);
    showLocal();
}

QString UtcTimeEdit::format()
{
    return QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

void UtcTimeEdit::showLocal()
{
    m_local->setText(tr("%1 local").arg(dateTime().toLocalTime().toString(format())));
}
