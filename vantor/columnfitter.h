// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPersistentModelIndex>

#include <vector>

class QAbstractItemModel;
class QTableView;

// Sizes the columns of a table view to their contents as resizing them to
// contents would, without measuring every row each time: it keeps, per
// column, the cell whose text is widest, noting cells as the model inserts
// or changes them. A fleet of thousands then costs one measurement per
// column, not one per cell.
class ColumnFitter : public QObject
{
public:
    // model: what the view shows (the view's own model, a proxy included).
    ColumnFitter(QTableView* view, QAbstractItemModel* model);

    // Every column as wide as its widest cell or its header's text.
    void fit();

private:
    struct Widest
    {
        int width = -1;
        QPersistentModelIndex index;
        // The widest cell got narrower: only a full measurement can tell
        // which one is widest now.
        bool stale = false;
    };

    void note(int firstRow, int lastRow, int firstColumn, int lastColumn);
    void forget();

    QTableView* m_view;
    QAbstractItemModel* m_model;
    std::vector<Widest> m_widest;
};
