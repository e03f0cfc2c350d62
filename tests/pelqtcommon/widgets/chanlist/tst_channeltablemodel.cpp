// SPDX-License-Identifier: MIT
#include "channeltablemodel.h"

#include <QSignalSpy>
#include <QtTest>

using Serials = QList<quint16>;

// Checks the two-column model directly, with no view attached: column 0 shows a channel number
// derived from the row, column 1 holds the device serial. Each test fills a fresh model, changes
// it through one call or a few, then compares deviceList() and, where it matters, the signals that
// a view would depend on.
class TestChannelTableModel : public QObject
{
    Q_OBJECT

private:
    // Rows end up in the order of the list, and duplicates are kept; lookups() and reorder()
    // depend on both.
    static void fill(ChannelTableModel& m, const Serials& serials)
    {
        for (quint16 s : serials)
            m.addDevice(s);
    }

private slots:
    void cellsAndHeaders()
    {
        ChannelTableModel m;
        fill(m, {1234, 1235});
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.columnCount(), 2);
        // A flat table has no children, so a valid parent index must report zero rows and columns.
        QCOMPARE(m.rowCount(m.index(0, 0)), 0);
        QCOMPARE(m.columnCount(m.index(0, 0)), 0);

        // Channel numbers count from 1, so row 1 shows 2.
        QCOMPARE(m.data(m.index(1, 0)).toInt(), 2);
        QCOMPARE(m.data(m.index(1, 1)).toInt(), 1235);
        QCOMPARE(m.data(m.index(0, 1), Qt::EditRole).toInt(), 1234);
        QCOMPARE(m.data(m.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
        QVERIFY(!m.data(m.index(0, 1), Qt::DecorationRole).isValid());
        QVERIFY(!m.data(QModelIndex()).isValid());

        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("Ch."));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QString("Device"));
        QVERIFY(!m.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!m.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());

        QVERIFY(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(m.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemNeverHasChildren));
    }

    // When accepted is false the edited row is expected to vanish: starting from {10, 20, 30}, a
    // bad value typed over 20 leaves {10, 30}.
    void setData_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<Serials>("after");

        QTest::newRow("number") << QVariant(4321) << true << Serials {10, 4321, 30};
        QTest::newRow("numeric text") << QVariant("77") << true << Serials {10, 77, 30};
        QTest::newRow("largest serial") << QVariant(65535) << true << Serials {10, 65535, 30};
        QTest::newRow("zero") << QVariant(0) << false << Serials {10, 30};
        QTest::newRow("negative") << QVariant(-5) << false << Serials {10, 30};
        QTest::newRow("text") << QVariant("abc") << false << Serials {10, 30};
        QTest::newRow("empty") << QVariant("") << false << Serials {10, 30};
        // 65536 would otherwise wrap to serial 0, 70000 to 4464.
        QTest::newRow("beyond 16 bits") << QVariant(70000) << false << Serials {10, 30};
    }

    void setData()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(Serials, after);

        ChannelTableModel m;
        fill(m, {10, 20, 30});
        // The spies are attached after the fill, so they count only what setData() emits.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);

        QCOMPARE(m.setData(m.index(1, 1), value, Qt::EditRole), accepted);
        QCOMPARE(m.deviceList(), after);
        QCOMPARE(changed.count(), accepted ? 1 : 0);
        // A rejected value returns false yet still changes the model, and views learn of it
        // through rowsRemoved instead of dataChanged.
        QCOMPARE(removed.count(), accepted ? 0 : 1);
        if (!accepted) // the following channel moved up
            QCOMPARE(m.data(m.index(1, 0)).toInt(), 2);
    }

    void setDataIgnoresOtherCells()
    {
        ChannelTableModel m;
        fill(m, {10, 20});
        QVERIFY(!m.setData(m.index(0, 0), 99, Qt::EditRole));
        QVERIFY(!m.setData(m.index(0, 1), 99, Qt::DisplayRole));
        QVERIFY(!m.setData(QModelIndex(), 99, Qt::EditRole));
        // "x" would remove the row under EditRole; under another role the row must survive.
        QVERIFY(!m.setData(m.index(0, 1), "x", Qt::DisplayRole));
        QCOMPARE(m.deviceList(), (Serials {10, 20}));
    }

    void insertAndRemoveRows()
    {
        ChannelTableModel m;
        fill(m, {10, 20});
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QVERIFY(m.insertRows(1, 2));
        // Inserted rows start with serial 0, the value that setData() refuses.
        QCOMPARE(m.deviceList(), (Serials {10, 0, 0, 20}));
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive: two
        // rows inserted at 1 give 1 and 2.
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);

        QVERIFY(m.removeRows(0, 2));
        QCOMPARE(m.deviceList(), (Serials {0, 20}));
        // Rows 1 to 5 reach past the two that exist, so the call fails as a whole and does not
        // remove the one row in range.
        QVERIFY(!m.removeRows(1, 5));
        QCOMPARE(m.numChannels(), 2);

        // Created only now, so the earlier removeRows() is not counted; clearing two rows must
        // give a single rowsRemoved.
        QSignalSpy reset(&m, &QAbstractItemModel::rowsRemoved);
        m.clear();
        QCOMPARE(m.numChannels(), 0);
        QCOMPARE(reset.count(), 1);
    }

    void lookups()
    {
        ChannelTableModel m;
        fill(m, {1234, 1235, 1234});
        // Channels are 1-based and 0 means not found in both directions. A serial present twice,
        // like 1234 on channels 1 and 3, resolves to the lower channel.
        QCOMPARE(m.deviceChannel(1235), 2);
        QCOMPARE(m.deviceChannel(1234), 1);
        QCOMPARE(m.deviceChannel(999), 0);
        QCOMPARE(m.channelDevice(0), quint16(0));
        QCOMPARE(m.channelDevice(2), quint16(1235));
        QCOMPARE(m.channelDevice(4), quint16(0));
    }

    // firstChangedRow is the upper of the two swapped rows, or -1 where no dataChanged is
    // expected. Moving 20 up in {10, 20, 30, 20} swaps rows 0 and 1, so it is 0; moving it down
    // swaps rows 1 and 2, so it is 1.
    void reorder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<quint16>("serial");
        QTest::addColumn<Serials>("after");
        QTest::addColumn<int>("firstChangedRow");

        const Serials none;
        QTest::newRow("up middle") << "up" << quint16(20) << Serials {20, 10, 30, 20} << 0;
        QTest::newRow("up first") << "up" << quint16(10) << Serials {10, 20, 30, 20} << -1;
        QTest::newRow("up absent") << "up" << quint16(99) << Serials {10, 20, 30, 20} << -1;
        QTest::newRow("down duplicate acts on first") << "down" << quint16(20) << Serials {10, 30, 20, 20} << 1;
        QTest::newRow("down last") << "down" << quint16(40) << Serials {10, 20, 30, 40} << -1;
        QTest::newRow("down absent") << "down" << quint16(99) << Serials {10, 20, 30, 20} << -1;
        QTest::newRow("remove duplicate acts on first") << "remove" << quint16(20) << Serials {10, 30, 20} << -1;
        QTest::newRow("remove absent") << "remove" << quint16(99) << Serials {10, 20, 30, 20} << -1;
    }

    void reorder()
    {
        QFETCH(QString, operation);
        QFETCH(quint16, serial);
        QFETCH(Serials, after);
        QFETCH(int, firstChangedRow);

        ChannelTableModel m;
        // The last row of the usual list repeats serial 20, and a move by serial finds the first
        // one at row 1. Testing the last row therefore takes a list that ends in a unique serial.
        fill(m, operation == "down" && serial == 40 ? Serials {10, 20, 30, 40} : Serials {10, 20, 30, 20});
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        if (operation == "up")
            m.moveUp(serial);
        else if (operation == "down")
            m.moveDown(serial);
        else
            m.removeDevice(serial);

        QCOMPARE(m.deviceList(), after);
        if (firstChangedRow < 0) {
            QCOMPARE(changed.count(), 0);
            return;
        }
        // One signal must cover both swapped rows and both columns, not one signal per row.
        QCOMPARE(changed.count(), 1);
        const auto topLeft = changed.at(0).at(0).value<QModelIndex>();
        const auto bottomRight = changed.at(0).at(1).value<QModelIndex>();
        QCOMPARE(topLeft, m.index(firstChangedRow, 0));
        QCOMPARE(bottomRight, m.index(firstChangedRow + 1, 1));
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestChannelTableModel)
#include "tst_channeltablemodel.moc"
