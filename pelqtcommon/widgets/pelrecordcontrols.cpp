// SPDX-License-Identifier: MIT
#include "pelrecordcontrols.h"
#include "ui_pelrecordcontrols.h"

// Sets up the generated form and nothing more; deleting ui needs the complete Ui class included
// here.
PelRecordControls::PelRecordControls(QWidget* parent)
    : QFrame(parent)
    , ui(std::make_unique<Ui::PelRecordControls>())
{
    ui->setupUi(this);
}

PelRecordControls::~PelRecordControls() = default;
