// SPDX-License-Identifier: MIT
#include "pelipoctetedit.h"

#include <QIntValidator>
#include <QKeyEvent>

namespace {

// QIntValidator takes "999" as a step towards a valid value because it has
// no more digits than 255; an octet must never hold it.
class OctetValidator : public QIntValidator
{
public:
    explicit OctetValidator(QObject* parent)
        : QIntValidator(0, 255, parent)
    { }

    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        if (state == Intermediate && !input.isEmpty())
            return Invalid;
        return state;
    }
};

} // namespace

PelIpOctetEdit::PelIpOctetEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
{
    setValidator(new OctetValidator(this));
    setMaxLength(3);
}

void PelIpOctetEdit::jumpIn()
{
    setFocus(Qt::OtherFocusReason);
    // focusInEvent ran during setFocus and armed the flag; a jump must not
    // select on the next release.
    m_selectOnRelease = false;
}

void PelIpOctetEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_selectOnRelease = true;
}

void PelIpOctetEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int cursor = cursorPosition();

    if (key == Qt::Key_Space) {
        emit jumpNext();
        event->accept();
        return;
    }
    if (cursor == 0 && (key == Qt::Key_Left || key == Qt::Key_Backspace)) {
        emit jumpPrev();
        event->accept();
        return;
    }
    if (cursor == text().length() && (key == Qt::Key_Right || key == Qt::Key_Period)) {
        if (!text().isEmpty())
            emit jumpNext();
        event->accept();
        return;
    }

    QLineEdit::keyPressEvent(event);
    if (key != Qt::Key_Right && cursorPosition() == 3 && !hasSelectedText())
        emit jumpNext();
}

void PelIpOctetEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selectOnRelease)
        return;
    m_selectOnRelease = false;
    selectAll();
    QLineEdit::mouseReleaseEvent(event);
}
