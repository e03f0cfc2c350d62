// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QLineEdit>

// One octet of an address editor: 0..255, three characters at most, and
// the keys that move between octets as if the editor were one field.
class PELQTCOMMON_EXPORT PelIpOctetEdit : public QLineEdit
{
    Q_OBJECT
public:
    PelIpOctetEdit(const QString& text, QWidget* parent);

public slots:
    // Entered by a jump key: focus without selecting the text.
    void jumpIn();

signals:
    void jumpNext();
    void jumpPrev();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A click that brought the focus selects the whole octet on release,
    // so the next digit replaces it.
    bool m_selectOnRelease = false;
};
