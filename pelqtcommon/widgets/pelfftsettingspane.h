// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevjobsettingstag.h"
#include "nevlogmode.h"

#include <QWidget>
#include <memory>

namespace Ui {
class PelFftSettingsPane;
}

// Spectrum logging settings: logging mode and log file length. Loads them
// from a job's settings and reports every change, whether the user or the
// program made it.
class PELQTCOMMON_EXPORT PelFftSettingsPane : public QWidget
{
    Q_OBJECT

public:
    explicit PelFftSettingsPane(QWidget* parent = nullptr);
    ~PelFftSettingsPane() override;

    // Takes the spectrum log mode and length from the map; a missing tag
    // leaves its control as it is.
    void setFftSettings(const JobSettingsMap& settings);

    NevLogMode logMode() const;
    // A mode without an entry is ignored rather than blanking the choice.
    void setLogMode(const NevLogMode& mode);
    int logFileLen() const;
    void setLogFileLen(const unsigned int& len);

signals:
    void logModeChanged(NevLogMode mode);
    void logFileLenChanged(int len);

private:
    std::unique_ptr<Ui::PelFftSettingsPane> ui;
};
