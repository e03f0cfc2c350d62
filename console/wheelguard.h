// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QWidget;

// Keeps the mouse wheel from changing a setting on its way down a page:
// combo and spin boxes take the wheel only once the user has given them
// the focus (a click or Tab); otherwise it scrolls the pane they sit in.
class WheelGuard : public QObject
{
public:
    explicit WheelGuard(QObject* parent = nullptr);

    // Guards every combo and spin box under root, as they are now.
    void guard(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
