// SPDX-License-Identifier: MIT
#include "pelchanlist.h"
#include "ui_pelchanlist.h"

#include <QHeaderView>

namespace {
// Connects the tool buttons to a table view over m_model, which holds the serials. A click first
// goes through actionableRow to find its row, then changes the model, and the move handlers
// finally put the selection back through selectDeviceCell. Adding skips the row lookup: it appends
// a row and opens its device cell for typing.
constexpr int ColDevice = 1;
}

PelChanList::PelChanList(QWidget* parent)
    : QFrame(parent)
    , ui(std::make_unique<Ui::PelChanList>())
{
    ui->setupUi(this);
    // The view does not own the model. Setting it also gives the view the selection model that the
    // handlers below rely on.
    ui->tblChannelList->setModel(&m_model);
    ui->tblChannelList->verticalHeader()->hide();
    ui->tblChannelList->verticalHeader()->setDefaultSectionSize(20);
    ui->tblChannelList->horizontalHeader()->setStretchLastSection(true);
    ui->tblChannelList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    connect(ui->btnAddChan, &QToolButton::clicked, this, &PelChanList::onAddChannelClicked);
    connect(ui->btnRemoveChan, &QToolButton::clicked, this, &PelChanList::onRemoveChannelClicked);
    connect(ui->btnMoveUp, &QToolButton::clicked, this, &PelChanList::onMoveUpClicked);
    connect(ui->btnMoveDn, &QToolButton::clicked, this, &PelChanList::onMoveDownClicked);
    connect(ui->tblChannelList, &QTableView::doubleClicked, this, &PelChanList::onChannelDoubleClicked);
}

PelChanList::~PelChanList() = default;

ChannelTableModel* PelChanList::model()
{
    return &m_model;
}

void PelChanList::onAddChannelClicked()
{
    // Read before the insert, the count is the index of the new row: with 3 rows the new one is
    // row 3, channel 4.
    const int row = m_model.rowCount();
    if (!m_model.insertRows(row, 1))
        return;
    QTableView* view = ui->tblChannelList;
    view->scrollToBottom();
    view->setFocus();
    const QModelIndex cell = m_model.index(row, ColDevice);
    view->setCurrentIndex(cell);
    view->edit(cell);
}

int PelChanList::actionableRow() const
{
    const QTableView* view = ui->tblChannelList;
    // A current index can remain after the selection is cleared, so it alone does not prove that
    // the user picked a row.
    if (!view->selectionModel()->hasSelection())
        return -1;
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PelChanList::onRemoveChannelClicked()
{
    const int row = actionableRow();
    if (row >= 0)
        m_model.removeRows(row, 1);
}

void PelChanList::onMoveUpClicked()
{
    const int row = actionableRow();
    if (row < 0)
        return;
    // The model moves by serial, so the row is translated first; actionableRow has ruled out -1,
    // which at() must not get.
    m_model.moveUp(m_model.deviceList().at(row));
    // The selection goes one row up, so repeated clicks carry on from there. From row 0, qMax(-1,
    // 0) stays at 0.
    selectDeviceCell(qMax(row - 1, 0));
}

void PelChanList::onMoveDownClicked()
{
    const int row = actionableRow();
    if (row < 0)
        return;
    m_model.moveDown(m_model.deviceList().at(row));
    // Clamped to the last row: with 4 rows, row 3 gives qMin(4, 3), which is 3.
    selectDeviceCell(qMin(row + 1, m_model.rowCount() - 1));
}

void PelChanList::onChannelDoubleClicked(const QModelIndex&)
{ }

void PelChanList::selectDeviceCell(int row)
{
    const QModelIndex cell = m_model.index(row, ColDevice);
    ui->tblChannelList->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
}
