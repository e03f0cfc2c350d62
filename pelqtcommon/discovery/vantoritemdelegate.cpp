// SPDX-License-Identifier: MIT
#include "vantoritemdelegate.h"

#include "nevnetworkstatus.h"
#include "vantorstatustext.h"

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
    return VantorStatusText::colourText(status);
}

QString VantorItemDelegate::statusLegend()
{
    return VantorStatusText::colourLegend();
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
