// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QWidget>
#include <memory>

namespace Ui {
class PelDutyCyclePane;
}

// Form for a duty cycle's period and active time; the embedding program
// reaches the spin boxes through ui.
class PELQTCOMMON_EXPORT PelDutyCyclePane : public QWidget
{
    Q_OBJECT

public:
    explicit PelDutyCyclePane(QWidget* parent = nullptr);
    ~PelDutyCyclePane() override;

    std::unique_ptr<Ui::PelDutyCyclePane> ui;
};
