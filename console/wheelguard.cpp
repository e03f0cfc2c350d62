// SPDX-License-Identifier: MIT
#include "wheelguard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

WheelGuard::WheelGuard(QObject* parent)
    : QObject(parent)
{ }

void WheelGuard::guard(QWidget* root)
{
    QList<QWidget*> boxes;
    for (QComboBox* box : root->findChildren<QComboBox*>())
        boxes << box;
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        boxes << box;
    for (QWidget* box : qAsConst(boxes)) {
        // The wheel no longer gives the focus: only a click or Tab does.
        box->setFocusPolicy(Qt::StrongFocus);
        box->installEventFilter(this);
    }
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* box = qobject_cast<QWidget*>(watched);
    if (!box || box->hasFocus())
        return false;
    // Ignored, the event goes on to the parents: the scroll area scrolls.
    event->ignore();
    return true;
}
