// SPDX-License-Identifier: MIT
#pragma once

// What of a window a user could not see or reach on a laptop screen:
// controls outside their window, cut off by a parent, or in a pane that
// cannot scroll to them.

#include <QList>
#include <QSize>
#include <QStringList>

class QWidget;

namespace ScreenFit {

// A 1366 x 768 screen less a panel and the window's title bar, in the
// window's own (device-independent) pixels: the same at twice the scale
// on 2732 x 1536.
QSize laptopWindow();

// One sentence per fault, naming the widget; empty when all is well.
// Every visible control (button, box, entry) of the window must be
// reachable (a scroll area may have to scroll to it); each of `onScreen`
// must be wholly visible as the window stands.
QStringList problems(QWidget* window, const QList<QWidget*>& onScreen = {});

// Lets pending layouts settle, so that geometry is as the user would see it.
void settle();

} // namespace ScreenFit
