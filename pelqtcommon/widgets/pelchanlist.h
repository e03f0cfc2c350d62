// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "channeltablemodel.h"

#include <QFrame>
#include <memory>

namespace Ui {
class PelChanList;
}

// Lets the user build the ordered list of device serials that makes up a
// multi-channel recording: row k is channel k.
class PELQTCOMMON_EXPORT PelChanList : public QFrame
{
    Q_OBJECT

public:
    explicit PelChanList(QWidget* parent = nullptr);
    ~PelChanList() override;

    ChannelTableModel* model();

private:
    void onAddChannelClicked();
    void onRemoveChannelClicked();
    void onMoveUpClicked();
    void onMoveDownClicked();
    void onChannelDoubleClicked(const QModelIndex& index);

    // Makes the device cell of row current and the only selection.
    void selectDeviceCell(int row);
    // Row of the current index when the user has something selected, or -1.
    int actionableRow() const;

    std::unique_ptr<Ui::PelChanList> ui;
    ChannelTableModel m_model;
};
