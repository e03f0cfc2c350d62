// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QDialog>

class QLabel;

// The modal box behind a program's logo button: mark, name and version,
// build stamp, and where the program comes from.
class PELQTCOMMON_EXPORT PelAboutBox : public QDialog
{
    Q_OBJECT
public:
    PelAboutBox(const QString& appName, const QString& version, const QString& buildDate);

private:
    static QLabel* centredLabel(const QString& text, QWidget* parent);
};
