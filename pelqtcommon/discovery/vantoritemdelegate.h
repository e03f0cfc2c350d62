// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QStyledItemDelegate>

// Paints the status column as a solid cell in the colour of the device's
// network status; other columns as usual.
class PELQTCOMMON_EXPORT VantorItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QColor statusColor(int status);
    // What the colour of a status says, in a sentence, for tooltips.
    static QString statusText(int status);
    // Every colour with its meaning, one a line.
    static QString statusLegend();
};
