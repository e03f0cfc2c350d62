// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QFrame>
#include <memory>

namespace Ui {
class PelRecordControls;
}

// The controls of a recording: elapsed/maximum time, record and stop
// buttons and the current file name. Form only: the embedding program
// connects the buttons and fills the labels through ui.
class PELQTCOMMON_EXPORT PelRecordControls : public QFrame
{
    Q_OBJECT

public:
    explicit PelRecordControls(QWidget* parent = nullptr);
    ~PelRecordControls() override;

    std::unique_ptr<Ui::PelRecordControls> ui;
};
