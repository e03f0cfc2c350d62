// SPDX-License-Identifier: MIT
#pragma once

// The finder's window as a user sees it: its widgets by name and the rows
// of its table in the order the view shows them.

#include "mainwindow.h"
#include "pelnethostpane.h"
#include "vantorconfigdialog.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QTableView>
#include <QtTest>

template <typename T>
T* child(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
}

inline QTableView* table(MainWindow& w)
{
    return child<QTableView>(w, "tblMainTableView");
}

// Serial numbers of the rows as the view shows them, top to bottom.
inline QList<int> shownSerials(MainWindow& w)
{
    QList<int> serials;
    QAbstractItemModel* m = table(w)->model();
    for (int r = 0; r < m->rowCount(); ++r)
        serials << m->index(r, 2).data().toInt();
    return serials;
}

inline void selectRowOfSerial(MainWindow& w, int serial)
{
    QAbstractItemModel* m = table(w)->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, 2).data().toInt() == serial) {
            table(w)->selectRow(r);
            return;
        }
    }
    QFAIL("serial not listed");
}

// In the configuration dialog, the device given this address and the
// settings sent, as the user would with the Send button.
inline void sendWithAddress(VantorConfigDialog* dialog, const PelIpAddr& address)
{
    PelNetHostInfo edited = dialog->netHostPane()->netHostInfo();
    edited.setIpAddress(address);
    dialog->netHostPane()->setNetHostInfo(edited);
    for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons()) {
        if (b->text() == QStringLiteral("Send to Device"))
            b->click();
    }
}
