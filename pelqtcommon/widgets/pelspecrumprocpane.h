// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QWidget>
#include <memory>

namespace Ui {
class PelSpecrumProcPane;
}

// Form for spectrum processing: mode, update rate, accumulations and the
// reference level. The embedding program fills it through ui.
class PELQTCOMMON_EXPORT PelSpecrumProcPane : public QWidget
{
    Q_OBJECT

public:
    explicit PelSpecrumProcPane(QWidget* parent = nullptr);
    ~PelSpecrumProcPane() override;

    std::unique_ptr<Ui::PelSpecrumProcPane> ui;
};
