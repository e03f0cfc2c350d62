// SPDX-License-Identifier: MIT
#include "pelchanlist.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using Serials = QList<quint16>;

// Drives the channel list as a user does: mouse clicks on the buttons and
// cells, typing into the cell editor.
class TestPelChanList : public QObject
{
    Q_OBJECT

private:
    // One shown and active channel list per test, with helpers that find its widgets by object
    // name and send them real mouse and key events. Tests act through the widgets and then read
    // the result back from list.model().
    struct Fixture
    {
        PelChanList list;

        explicit Fixture(const Serials& serials = {})
        {
            for (quint16 s : serials)
                list.model()->addDevice(s);
            list.show();
            list.activateWindow();
            // Focus and key handling depend on the window being active, so no input is sent before
            // this wait ends.
            QVERIFY(QTest::qWaitForWindowActive(&list));
        }

        QTableView* table() { return list.findChild<QTableView*>("tblChannelList"); }
        QToolButton* button(const char* name) { return list.findChild<QToolButton*>(name); }
        void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

        void clickCell(int row, int column)
        {
            QTableView* view = table();
            // visualRect() gives viewport coordinates, so the click goes to the viewport and not
            // to the table, whose origin differs by the headers.
            const QRect r = view->visualRect(list.model()->index(row, column));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        }

        QLineEdit* openEditor()
        {
            // Cell editors are children of the viewport. A closed one can linger hidden until its
            // deferred deletion, so only a visible one counts as open.
            for (QLineEdit* e : table()->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    return e;
            return nullptr;
        }

        // Types into the open cell editor and commits with Return.
        bool typeIntoEditor(const QString& text)
        {
            QLineEdit* editor = openEditor();
            if (!editor)
                return false;
            // Selecting the old serial first makes the typed text replace it. An empty text sends
            // no keys, so Delete has to clear the selection instead.
            editor->selectAll();
            if (text.isEmpty())
                QTest::keyClick(editor, Qt::Key_Delete);
            else
                QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            // The delegate commits from the event loop.
            QPointer<QLineEdit> watched(editor);
            // The editor may be hidden first and deleted later; the QPointer turns null on
            // deletion, so either state can be tested without touching a dead object.
            return QTest::qWaitFor([&] { return watched.isNull() || !watched->isVisible(); });
        }

        QModelIndex current() { return table()->currentIndex(); }
    };

private slots:
    void form()
    {
        Fixture f;
        QCOMPARE(f.list.windowTitle(), QString("Frame"));
        QCOMPARE(f.list.frameShape(), QFrame::StyledPanel);
        QCOMPARE(f.list.frameShadow(), QFrame::Raised);
        QTableView* view = f.table();
        QVERIFY(view);
        QCOMPARE(view->model(), f.list.model());
        QCOMPARE(view->editTriggers(),
            QAbstractItemView::EditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed));
        QVERIFY(view->verticalHeader()->isHidden());
        // Rows are 20 pixels unless the font needs more.
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), qMax(20, view->verticalHeader()->minimumSectionSize()));
        QVERIFY(view->horizontalHeader()->stretchLastSection());
        QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
        // The names are the object names that click() looks up, so renaming a button in the form
        // breaks the other tests too.
        for (const char* name : {"btnMoveUp", "btnMoveDn", "btnAddChan", "btnRemoveChan"}) {
            QToolButton* b = f.button(name);
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QString("..."));
        }
        // Move buttons on the left, add and remove on the right.
        QVERIFY(f.button("btnMoveDn")->x() < f.button("btnAddChan")->x());
        QVERIFY(f.button("btnMoveUp")->x() < f.button("btnMoveDn")->x());
        QVERIFY(f.button("btnAddChan")->x() < f.button("btnRemoveChan")->x());
    }

    void addAndType()
    {
        Fixture f;
        f.click("btnAddChan");
        QCOMPARE(f.current(), f.list.model()->index(0, 1));
        // typeIntoEditor() fails when no editor is open, so this also shows that the add button
        // started editing the new row by itself.
        QVERIFY(f.typeIntoEditor("1234"));
        f.click("btnAddChan");
        QCOMPARE(f.current(), f.list.model()->index(1, 1));
        QVERIFY(f.typeIntoEditor("1235"));

        ChannelTableModel* m = f.list.model();
        QCOMPARE(m->deviceList(), (Serials {1234, 1235}));
        QCOMPARE(m->deviceChannel(1235), 2);
        QCOMPARE(m->channelDevice(3), quint16(0));
    }

    void addScrollsToNewRow()
    {
        Serials many;
        // Sixty rows of at least 20 pixels take 1200 or more, meant to push the new row at index
        // 60 out of view unless the list scrolls to it.
        for (quint16 s = 1; s <= 60; ++s)
            many << s;
        Fixture f(many);
        f.click("btnAddChan");
        const QRect r = f.table()->visualRect(f.list.model()->index(60, 1));
        QVERIFY(f.table()->viewport()->rect().contains(r.center()));
        QVERIFY(f.typeIntoEditor("500"));
        QCOMPARE(f.list.model()->channelDevice(61), quint16(500));
    }

    void editRemovesOnInvalid_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Serials>("after");
        QTest::newRow("new serial") << "4444" << Serials {10, 4444, 30};
        QTest::newRow("zero") << "0" << Serials {10, 30};
        QTest::newRow("text") << "abc" << Serials {10, 30};
        QTest::newRow("empty") << "" << Serials {10, 30};
    }

    void editRemovesOnInvalid()
    {
        QFETCH(QString, typed);
        QFETCH(Serials, after);
        Fixture f({10, 20, 30});
        f.clickCell(1, 1);
        // The click makes the cell current, and F2 then opens its editor through the
        // EditKeyPressed trigger.
        QTest::keyClick(f.table(), Qt::Key_F2);
        QVERIFY(f.typeIntoEditor(typed));
        QCOMPARE(f.list.model()->deviceList(), after);
        // Holds in every case: either row 1 was edited in place, or it was removed and 30 moved up
        // from channel 3 to channel 2.
        QCOMPARE(f.list.model()->data(f.list.model()->index(1, 0)).toInt(), 2);
    }

    void removeCurrentRow()
    {
        Fixture f({10, 20, 30});
        // With no current row the button must leave the list alone instead of falling back to some
        // row.
        f.click("btnRemoveChan"); // nothing selected yet
        QCOMPARE(f.list.model()->numChannels(), 3);
        f.clickCell(1, 1);
        f.click("btnRemoveChan");
        QCOMPARE(f.list.model()->deviceList(), (Serials {10, 30}));
    }

    // currentAfter is the row where the moved serial ends up; at either end of the list nothing
    // moves and the current row stays.
    void move_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("row");
        QTest::addColumn<Serials>("after");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("up from middle") << "btnMoveUp" << 1 << Serials {20, 10, 30} << 0;
        QTest::newRow("up from first") << "btnMoveUp" << 0 << Serials {10, 20, 30} << 0;
        QTest::newRow("down from middle") << "btnMoveDn" << 1 << Serials {10, 30, 20} << 2;
        QTest::newRow("down from last") << "btnMoveDn" << 2 << Serials {10, 20, 30} << 2;
    }

    void move()
    {
        QFETCH(QString, button);
        QFETCH(int, row);
        QFETCH(Serials, after);
        QFETCH(int, currentAfter);
        Fixture f({10, 20, 30});
        f.clickCell(row, 1);
        f.click(button.toLatin1().constData());
        QCOMPARE(f.list.model()->deviceList(), after);
        QCOMPARE(f.current(), f.list.model()->index(currentAfter, 1));
        const QModelIndexList selected = f.table()->selectionModel()->selectedIndexes();
        // The selection has to move along with the current index and hold just that one cell, or
        // the highlight would stay on the neighbour that took the old place.
        QCOMPARE(selected, QModelIndexList {f.list.model()->index(currentAfter, 1)});
    }

    void moveTwiceFollowsTheRow()
    {
        Fixture f({10, 20, 30});
        f.clickCell(2, 1);
        f.click("btnMoveUp");
        // The second click must act on 30 again, now at row 1: {10, 20, 30} becomes {10, 30, 20},
        // then {30, 10, 20}. Had the current row stayed at 2, it would move 20 back up and restore
        // the starting order.
        f.click("btnMoveUp");
        QCOMPARE(f.list.model()->deviceList(), (Serials {30, 10, 20}));
        f.click("btnMoveDn");
        QCOMPARE(f.list.model()->deviceList(), (Serials {10, 30, 20}));
    }

    void doubleClickDoesNothing()
    {
        Fixture f({10, 20});
        const QRect r = f.table()->visualRect(f.list.model()->index(0, 0));
        // The cell is in the channel column, which the model does not flag as editable, and double
        // clicks are not among the edit triggers that form() checks.
        QTest::mouseDClick(f.table()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QVERIFY(!f.openEditor());
        QCOMPARE(f.list.model()->deviceList(), (Serials {10, 20}));
    }
};

QTEST_MAIN(TestPelChanList)
#include "tst_pelchanlist.moc"
