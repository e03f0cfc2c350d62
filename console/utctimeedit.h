// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTimeEdit>
#include <QString>

class QLabel;

// A date and time entered in UTC, as recorders keep time, in the console's
// one format. Beside it, a label the caller places shows the same instant
// in local time for whoever thinks in that.
class UtcTimeEdit : public QDateTimeEdit
{
    Q_OBJECT

public:
    // The label is a sibling named localName, with the same parent.
    UtcTimeEdit(const QString& name, const QString& localName, QWidget* parent);

    QLabel* localLabel() const { return m_local; }

    // How the console writes a time, in the edits and in its messages.
    static QString format();

private:
    void showLocal();

    QLabel* m_local;
};
