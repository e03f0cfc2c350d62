// SPDX-License-Identifier: MIT
#pragma once

// Answers the modal boxes a test provokes: every visible message box (or a
// dialog of a chosen class) is recorded and closed by its handler, so that
// exec() returns and the test goes on.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

struct CaughtBox
{
    QString className;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

class ModalCatcher : public QObject
{
public:
    // The handler gets each new modal widget; by default message boxes are
    // answered with their escape or only button, other dialogs rejected.
    using Handler = std::function<void(QWidget*)>;

    explicit ModalCatcher(Handler handler = Handler())
        : m_handler(std::move(handler))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
        m_timer.start();
    }

    QList<CaughtBox> caught;

    // What the catcher does without a handler: a message box's escape or
    // only button, any other dialog rejected.
    static void dismiss(QWidget* modal)
    {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->escapeButton())
                box->escapeButton()->click();
            else if (!box->buttons().isEmpty())
                box->buttons().first()->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    }

    // Says Yes to the question before a reset, and dismisses the rest.
    static void confirmReset(QWidget* modal)
    {
        if (modal->windowTitle() == QLatin1String("Reset Device?"))
            answer(modal, QMessageBox::Yes);
        else
            dismiss(modal);
    }

    static void answer(QWidget* w, QMessageBox::StandardButton button)
    {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* b = box->button(button)) {
                b->click();
                return;
            }
            box->done(button);
        }
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        m_last = modal;
        CaughtBox c;
        c.className = QString::fromLatin1(modal->metaObject()->className());
        c.title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            c.text = box->text();
            c.icon = box->icon();
        }
        caught << c;
        if (m_handler)
            m_handler(modal);
        else
            dismiss(modal);
    }

    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};
