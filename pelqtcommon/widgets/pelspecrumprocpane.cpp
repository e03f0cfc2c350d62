// SPDX-License-Identifier: MIT
#include "pelspecrumprocpane.h"
#include "ui_pelspecrumprocpane.h"

// Creates the form's widgets as children of the pane, while ui only holds the pointers to them.
PelSpecrumProcPane::PelSpecrumProcPane(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PelSpecrumProcPane>())
{
    ui->setupUi(this);
}

PelSpecrumProcPane::~PelSpecrumProcPane() = default;
