// SPDX-License-Identifier: MIT
#include "peldutycyclepane.h"
#include "ui_peldutycyclepane.h"

// Builds the generated form; the destructor is defined here, where unique_ptr sees the complete Ui
// class.
PelDutyCyclePane::PelDutyCyclePane(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PelDutyCyclePane>())
{
    ui->setupUi(this);
}

PelDutyCyclePane::~PelDutyCyclePane() = default;
