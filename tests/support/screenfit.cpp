// SPDX-License-Identifier: MIT
#include "screenfit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace {

// Measures whether a window fits a laptop screen and whether its widgets can be seen. problems()
// compares the window with laptopWindow(), then sends its visible controls and the onScreen
// widgets through cutOff(), which returns a sentence for the first ancestor that clips the widget,
// or an empty string. Geometry is read as it stands, so pending layouts have to be dealt with
// first, which settle() does.
QString nameOf(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const QString text = button ? QStringLiteral(" \"%1\"").arg(button->text()) : QString();
    return QStringLiteral("%1 %2%3").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

// Contents of a scroll area are children of its viewport, and the viewport is a child of the area,
// so the parent is asked. Null for other children of the area, such as its scroll bars'
// containers.
QAbstractScrollArea* areaOfViewport(const QWidget* w)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(w ? w->parentWidget() : nullptr);
    return area && area->viewport() == w ? area : nullptr;
}

// Walks from the widget up to the window, one parent at a time, and
// reports the first place where it is cut off.
QString cutOff(QWidget* widget, QWidget* window, bool mayScroll)
{
    QWidget* at = widget;
    QRect rect = widget->rect();
    while (at != window && at->parentWidget()) {
        QWidget* parent = at->parentWidget();
        // Moves rect from the coordinates of at into its parent's: a button at x 10 in a panel at
        // x 30 is at x 40 one level up.
        rect.translate(at->pos());
        if (QAbstractScrollArea* area = areaOfViewport(parent)) {
            const bool across = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool down = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const QRect seen = parent->rect();
            const bool inside = seen.contains(rect);
            // Each direction is judged alone. A widget below the visible part is reachable if the
            // vertical bar is allowed, but not if it also sticks out to the right where the
            // horizontal bar is off.
            const bool reachable = (across || (rect.left() >= seen.left() && rect.right() <= seen.right())) &&
                (down || (rect.top() >= seen.top() && rect.bottom() <= seen.bottom()));
            if (!inside && (!mayScroll || !reachable))
                return QStringLiteral("%1 is outside the visible part of %2").arg(nameOf(widget), nameOf(area));
            // The contents can be scrolled into view, so from here up it is the area's own
            // rectangle that must not be cut off.
            at = area;
            rect = area->rect();
            continue;
        }
        if (!parent->rect().contains(rect))
            return QStringLiteral("%1 lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                .arg(nameOf(widget), nameOf(parent))
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height())
                .arg(parent->width())
                .arg(parent->height());
        at = parent;
    }
    return QString();
}

} // namespace

namespace ScreenFit {

QSize laptopWindow()
{
    // 32 pixels of panel and 30 of title bar.
    return {1366, 768 - 32 - 30};
}

void settle()
{
    // Laying out one widget can post a new request for its parent, so a single round may not be
    // enough.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QStringList problems(QWidget* window, const QList<QWidget*>& onScreen)
{
    QStringList found;
    const QSize screen = laptopWindow();
    if (window->width() > screen.width() || window->height() > screen.height())
        found << QStringLiteral("the window is %1x%2, more than %3x%4")
                     .arg(window->width())
                     .arg(window->height())
                     .arg(screen.width())
                     .arg(screen.height());
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
            qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QLineEdit*>(control);
        // A table's corner button sits in the frame, not the contents.
        const bool inFrame = qobject_cast<QAbstractScrollArea*>(control->parentWidget()) != nullptr;
        // Passes over controls on hidden pages, and those of child dialogs, which are windows of
        // their own.
        if (!isControl || inFrame || !control->isVisible() || control->window() != window)
            continue;
        const QString problem = cutOff(control, window, true);
        if (!problem.isEmpty())
            found << problem;
    }
    for (QWidget* w : onScreen) {
        if (!w->isVisible()) {
            found << nameOf(w) + QStringLiteral(" is not shown");
            continue;
        }
        const QString problem = cutOff(w, window, false);
        if (!problem.isEmpty())
            found << problem;
    }
    return found;
}

} // namespace ScreenFit
