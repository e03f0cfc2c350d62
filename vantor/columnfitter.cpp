// SPDX-License-Identifier: MIT
#include "columnfitter.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

// The view becomes the parent and deletes the fitter with itself. Row removal needs no connection:
// the persistent index of a removed cell turns invalid, which fit() checks. Only top-level rows
// are followed, as a table shows no others.
ColumnFitter::ColumnFitter(QTableView* view, QAbstractItemModel* model)
    : QObject(view)
    , m_view(view)
    , m_model(model)
{
    forget();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid())
            note(first, last, 0, m_model->columnCount() - 1);
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            if (!topLeft.parent().isValid())
                note(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
        });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { forget(); });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { forget(); });
    connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { forget(); });
}

// Starts over with one entry per column. In a model that has rows, each entry starts stale, so
// note() skips it until fit() has measured the column.
void ColumnFitter::forget()
{
    m_widest.assign(size_t(std::max(0, m_model->columnCount())), Widest());
    // Cells already there were never noted.
    for (Widest& w : m_widest)
        w.stale = m_model->rowCount() > 0;
}

void ColumnFitter::note(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    // The column count may have changed before the signal for it arrived here; indexing by the old
    // size would be wrong.
    if (m_widest.size() != size_t(std::max(0, m_model->columnCount())))
        forget();
    const QFontMetrics metrics = m_view->fontMetrics();
    for (int c = std::max(0, firstColumn); c <= lastColumn && c < int(m_widest.size()); ++c) {
        Widest& widest = m_widest[size_t(c)];
        if (widest.stale)
            continue;
        for (int r = firstRow; r <= lastRow; ++r) {
            const QModelIndex index = m_model->index(r, c);
            // Text widths only rank the cells against each other; the width a column gets comes
            // from the view's size hint in fit().
            const int width = metrics.horizontalAdvance(index.data().toString());
            if (width > widest.width) {
                widest.width = width;
                widest.index = index;
            } else if (index == widest.index && width < widest.width) {
                // With widths 40, 90 and 60, the 90 shrinking to 50 leaves 60 as the widest, but
                // only the 90 was remembered.
                widest.stale = true;
                break;
            }
        }
    }
}

void ColumnFitter::fit()
{
    if (m_widest.size() != size_t(std::max(0, m_model->columnCount())))
        forget();
    // An empty list keeps the widths it had, rather than collapsing its
    // columns under their headers.
    if (m_model->rowCount() == 0)
        return;
    QHeaderView* header = m_view->horizontalHeader();
    const QAbstractItemView* asView = m_view;
    for (int c = 0; c < int(m_widest.size()); ++c) {
        Widest& widest = m_widest[size_t(c)];
        // The header's text counts even while the header is hidden for
        // the measurement: it is shown again at once ("Serial", not "erial").
        const int headerWidth = header->sectionSizeHint(c);
        // A width without a valid index means the widest cell's row has been removed, and the
        // runner-up is not known.
        if (widest.stale || (widest.width >= 0 && !widest.index.isValid())) {
            // Measured in full once, then followed again from here on.
            m_view->resizeColumnToContents(c);
            m_view->setColumnWidth(c, std::max(m_view->columnWidth(c), headerWidth));
            // Cleared first, since note() passes over stale entries; it then finds the widest cell
            // among all rows again.
            widest = Widest();
            note(0, m_model->rowCount() - 1, c, c);
            continue;
        }
        int width = headerWidth;
        // The extra pixel is for the grid line, which the cell's own size hint does not include.
        if (widest.index.isValid())
            width = std::max(width, asView->sizeHintForIndex(widest.index).width() + (m_view->showGrid() ? 1 : 0));
        m_view->setColumnWidth(c, width);
    }
}
