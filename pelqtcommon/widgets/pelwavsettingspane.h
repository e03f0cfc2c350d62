// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QWidget>
#include <memory>

namespace Ui {
class PelWavSettingsPane;
}

// A device's WAV recording choices: logging mode, file length and, in the
// advanced part, data format and gain, each choice carrying its code as
// item data. The embedding program reads and writes them through ui.
class PELQTCOMMON_EXPORT PelWavSettingsPane : public QWidget
{
    Q_OBJECT

public:
    explicit PelWavSettingsPane(QWidget* parent = nullptr);
    ~PelWavSettingsPane() override;

    // Shows or hides the data format and gain controls.
    void setAdvancedEnabled(bool enabled);
    bool isAdvancedEnabled() const;

    std::unique_ptr<Ui::PelWavSettingsPane> ui;

private:
    bool m_advancedEnabled = false;
};
