// SPDX-License-Identifier: MIT
#include "vantoritemdelegate.h"
#include "vantortablemodel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {

// Checks the device table model and the delegate that paints its status column, with no network
// involved. Each test builds a fresh model, fills it with records from one helper and reads it
// back through the usual Qt calls: data, header, flags and signals. A row's identity is its MAC
// address, so the tests vary the helper's MAC byte to get a new row and keep it to hit an existing
// one. The colour test goes one step further and paints a status cell into an image to read its
// pixels.
std::shared_ptr<NevDevice> makeDevice(
    uint16_t serial, t_eDEVICE_TYPE type, uint8_t macByte, uint32_t ip, PelAddressMode mode = ADDR_MODE_DHCP)
{
    // The varying byte comes first in memory but last in the text form, so 0x01 here reads as
    // 66:55:44:33:22:01.
    const uint8_t mac[] = {macByte, 0x22, 0x33, 0x44, 0x55, 0x66};
    return std::make_shared<NevDevice>(
        serial, type, PelNetHostInfo(ip, 0xFFFFFF00, (ip & 0xFFFFFF00) | 1, 0x08080808, mac, mode));
}

} // namespace

class TestVantorTableModel : public QObject
{
    Q_OBJECT

private slots:
    void columnsAndHeaders()
    {
        VantorTableModel model;
        QCOMPARE(model.columnCount(), 6);
        const QStringList headers = {"", "Device Type", "Serial #", "IP Address", "Mode ", "MAC Address"};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headers.at(c));
        // The vertical header gives the section number itself, counted from 0, where Qt's default
        // would give section + 1.
        QCOMPARE(model.headerData(3, Qt::Vertical).toInt(), 3);
        // A section past the last column falls back to its plain number instead of reading beyond
        // the titles.
        QCOMPARE(model.headerData(9, Qt::Horizontal).toInt(), 9);
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void rowValues()
    {
        VantorTableModel model;
        model.addDevice(makeDevice(1234, DEV_HYDREL_HF, 0x01, 0xC0A8010A, ADDR_MODE_STATIC));
        model.addDevice(makeDevice(7, DEV_BASE_CONTROLLER, 0x02, 0xC0A8010B, ADDR_MODE_UNKNOWN));
        QCOMPARE(model.rowCount(), 2);
        // Column 0 carries the status as a number; a new record starts as unknown, and the
        // delegate turns the number into a colour.
        QCOMPARE(model.data(model.index(0, 0)).toInt(), int(NetStatusUnknown));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("Hydrel HF"));
        QCOMPARE(model.data(model.index(0, 2)).toInt(), 1234);
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("192.168.1.10"));
        QCOMPARE(model.data(model.index(0, 4)).toString(), QString("Static"));
        QCOMPARE(model.data(model.index(0, 5)).toString(), QString("66:55:44:33:22:01"));
        QCOMPARE(model.data(model.index(1, 4)).toString(), QString("Unknown"));
        QCOMPARE(model.data(model.index(1, 2), Qt::EditRole).toInt(), 7);
        QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
        // Row 5 does not exist, so index() already returns an invalid index and data() has to
        // answer with an empty variant.
        QVERIFY(!model.data(model.index(5, 1)).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        // A cell has no child rows; a table model that returned its row count here would look like
        // an endless tree to a view.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemNeverHasChildren));
    }

    void rowsAreKeyedByMac()
    {
        VantorTableModel model;
        QSignalSpy changed(&model, &VantorTableModel::deviceListChanged);
        model.addDevice(makeDevice(1, DEV_HYDREL_HF, 0x01, 0x0A000001));
        // Same MAC, other serial and address: the first row stays as it is.
        model.addDevice(makeDevice(2, DEV_HYDREL_LF, 0x01, 0x0A000002));
        // Same serial and type, other MAC: a second row.
        model.addDevice(makeDevice(1, DEV_HYDREL_HF, 0x03, 0x0A000003));
        QCOMPARE(model.numDevices(), 2);
        // Three adds but two signals: the one refused for its known MAC must not announce a
        // change.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString("10.0.0.1"));
        // Serial 99 and no type match nothing in the list, so only the MAC can make this true.
        QVERIFY(model.containsDevice(*makeDevice(99, DEV_NONE, 0x03, 0)));
        // Both rows have this serial and type; the lookup returns the first one added.
        QCOMPARE(model.device(1, DEV_HYDREL_HF), model.deviceList().at(0));
        QVERIFY(!model.device(1, DEV_HYDREL_AF));
        QCOMPARE(model.device(makeDevice(0, DEV_NONE, 0x03, 0)->netHostInfo().macAddress()), model.deviceList().at(1));
        QVERIFY(!model.deviceAtIndex(model.index(2, 0)));
    }

    void statusAndConfigUpdates()
    {
        VantorTableModel model;
        // The model keeps this same object, not a copy, so the test can read the model's changes
        // through its own pointer.
        auto listed = makeDevice(1, DEV_HYDREL_HF, 0x01, 0x0A000001);
        listed->setCommsIfaceAddr(PelIpAddr(0x0A0000FEu));
        model.addDevice(listed);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy listChanged(&model, &VantorTableModel::deviceListChanged);

        // Serial and type are wrong on purpose: the MAC alone selects the row. Only the status
        // cell is reported as changed.
        model.updateDeviceStat(*makeDevice(5, DEV_TXB4, 0x01, 0), NetStatusOk);
        QCOMPARE(listed->netStat(), NetStatusOk);
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.at(0).at(0).toModelIndex().column(), 0);
        QCOMPARE(data.at(0).at(1).toModelIndex().column(), 0);

        // The reverse case: serial and type match but the MAC does not, so neither the status nor
        // the signal count may move.
        model.updateDeviceStat(*makeDevice(1, DEV_HYDREL_HF, 0x09, 0), NetStatusUnreachable);
        QCOMPARE(listed->netStat(), NetStatusOk);
        QCOMPARE(data.count(), 1);

        const PelNetHostInfo moved = makeDevice(0, DEV_NONE, 0x01, 0x0A000063, ADDR_MODE_STATIC)->netHostInfo();
        model.updateDeviceConfig(*listed, moved);
        // New settings put the status back to unknown, while the interface address the device was
        // heard on is kept.
        QCOMPARE(listed->netStat(), NetStatusUnknown);
        QVERIFY(listed->netHostInfo() == moved);
        QCOMPARE(listed->commsIfaceAddr().toInt(), 0x0A0000FEu);
        QCOMPARE(data.count(), 2);
        // A settings change repaints through the last column, not just the status cell.
        QCOMPARE(data.at(1).at(1).toModelIndex().column(), 5);
        // Updates in place leave the set of rows alone, so the list signal stays silent.
        QCOMPARE(listChanged.count(), 0);
    }

    void csvExport()
    {
        VantorTableModel model;
        // An empty table still exports its header line, ended by a newline.
        QCOMPARE(model.toCsv(),
            QString("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address\n"));
        model.addDevice(makeDevice(1234, DEV_HYDREL_HF, 0x01, 0xC0A8010A, ADDR_MODE_STATIC));
        model.addDevice(makeDevice(7, DEV_BASE_CONTROLLER, 0x02, 0x0A000007, ADDR_MODE_UNKNOWN));
        QCOMPARE(model.toCsv(),
            QString("Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address\n"
                    "1234,Hydrel HF,192.168.1.10,255.255.255.0,192.168.1.1,8.8.8.8,Static,66:55:44:33:22:01\n"
                    "7,Base Controller,10.0.0.7,255.255.255.0,10.0.0.1,8.8.8.8,Unknown,66:55:44:33:22:02\n"));
        // Created after the adds, so the spy counts only the signal from clearing.
        QSignalSpy changed(&model, &VantorTableModel::deviceListChanged);
        model.clearTable();
        QCOMPARE(model.numDevices(), 0);
        QCOMPARE(changed.count(), 1);
    }

    void statusColours_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("ok") << 0 << QColor(Qt::green);
        QTest::newRow("unreachable") << 1 << QColor(Qt::yellow);
        QTest::newRow("no address") << 2 << QColor(Qt::red);
        QTest::newRow("unknown") << 3 << QColor(Qt::gray);
        // 7 stands for any value without a colour of its own, which has to paint white.
        QTest::newRow("other") << 7 << QColor(Qt::white);
    }
    void statusColours()
    {
        QFETCH(int, status);
        QFETCH(QColor, colour);
        VantorTableModel model;
        auto dev = makeDevice(1, DEV_HYDREL_HF, 0x01, 0x0A000001);
        dev->setNetStat(NevNetworkStatus(status));
        model.addDevice(dev);
        VantorItemDelegate delegate;
        QImage image(20, 10, QImage::Format_RGB32);
        // Black is none of the expected colours, so a pixel the delegate leaves unpainted fails
        // the comparison.
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 20, 10);
        // A stock delegate would draw a highlight and a focus frame for these states; the status
        // cell must show its plain colour regardless.
        option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        // Opposite corners show that the fill covers the whole rectangle; (19, 9) is the last
        // pixel of a 20 by 10 image.
        QCOMPARE(image.pixelColor(0, 0), colour);
        QCOMPARE(image.pixelColor(19, 9), colour);
        QCOMPARE(image.pixelColor(10, 5), colour); // no text, no focus frame
    }
};

QTEST_MAIN(TestVantorTableModel)
#include "tst_vantortablemodel.moc"
