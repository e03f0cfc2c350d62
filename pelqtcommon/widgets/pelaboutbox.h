#pragma once

#include <QDialog>

class QLabel;

// The modal box behind a program's logo button: mark, name and version,
// build stamp, and where the program comes from.
class PelAboutBox : public QDialog
{
    Q_OBJECT
public:
    PelAboutBox(const QString& appName, const QString& version, const QString& buildDate);

private:
    static QLabel* centredLabel(const QString& text, QWidget* parent);
};
