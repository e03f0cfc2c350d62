// SPDX-License-Identifier: MIT
#include "vantoritemdelegate.h"

#include "nevnetworkstatus.h"

#include <QPainter>

QColor VantorItemDelegate::statusColor(int status)
{
    switch (status) {
    case NetStatusOk:
        return QColor(Qt::green);
    case NetStatusUnreachable:
        return QColor(Qt::yellow);
    case NetStatusNoAddress:
        return QColor(Qt::red);
    case NetStatusUnknown:
        return QColor(Qt::gray);
    default:
        return QColor(Qt::white);
    }
}

QString VantorItemDelegate::statusText(int status)
{
    switch (status) {
    case NetStatusOk:
        return tr("Green: answered; its file service (port 21) can be reached.");
    case NetStatusUnreachable:
        return tr("Yellow: answered, but its file service (port 21) cannot be reached.");
    case NetStatusNoAddress:
        return tr("Red: answered without an IP address (0.0.0.0).");
    case NetStatusUnknown:
        return tr("Gray: no answer since the last Refresh, or its check is under way; it stays listed until Clear.");
    default:
        return QString();
    }
}

QString VantorItemDelegate::statusLegend()
{
    QStringList lines;
    for (int status : {NetStatusOk, NetStatusUnreachable, NetStatusNoAddress, NetStatusUnknown})
        lines << statusText(status);
    return lines.join(QLatin1Char('\n'));
}

void VantorItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->fillRect(option.rect, QBrush(statusColor(index.data().toInt())));
    painter->restore();
}
