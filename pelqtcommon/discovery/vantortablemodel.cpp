// SPDX-License-Identifier: MIT
#include "vantortablemodel.h"

#include "nevutil.h"
#include "vantorstatustext.h"

// Eight names in the order toCsv() writes its fields; a change to one needs the same change in the
// other. The line end is part of the text.
const char* const VantorTableModel::CsvHeader =
    "Serial,Device Type,IP Address,Subnet Mask,Gateway,DNS Server,Address mode,MAC Address\n";

VantorTableModel::VantorTableModel() = default;

int VantorTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invalid root index has rows, and a cell has no children.
    return parent.isValid() ? 0 : m_devices.size();
}

int VantorTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString VantorTableModel::modeText(PelAddressMode mode)
{
    switch (mode) {
    case ADDR_MODE_DHCP:
        return QStringLiteral("DHCP");
    case ADDR_MODE_STATIC:
        return QStringLiteral("Static");
    default:
        return QStringLiteral("Unknown");
    }
}

QVariant VantorTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_devices.size() || index.column() < 0 ||
        index.column() >= ColumnCount)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != SortRole && role != Qt::ToolTipRole)
        return QVariant();
    const std::shared_ptr<NevDevice>& dev = m_devices.at(index.row());
    if (!dev)
        return QStringLiteral("n/a");
    if (role == Qt::ToolTipRole) {
        // Asked for on hover only: the interfaces are looked at afresh.
        const QString clash = m_clashes.value(dev->netHostInfo().macAddress().key());
        const QString why = VantorStatusText().toolTip(*dev);
        return clash.isEmpty() ? why : why + QLatin1Char('\n') + clash;
    }
    const PelNetHostInfo& net = dev->netHostInfo();
    if (role == SortRole && index.column() == ColIpAddress)
        return net.ipAddress().toInt();
    switch (index.column()) {
    case ColStatus:
        return int(dev->netStat());
    case ColType:
        return QString::fromStdString(NevUtil::deviceTypeStr(dev->devType()));
    case ColSerial:
        return int(dev->serial());
    case ColIpAddress:
        return QString::fromStdString(net.ipAddress().toString());
    case ColMode:
        return modeText(net.addressMode());
    case ColMacAddress:
        return QString::fromStdString(net.macAddress().toString());
    default:
        return QVariant();
    }
}

QVariant VantorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal && section == ColStatus)
        return VantorStatusText::colourLegend();
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        switch (section) {
        case ColStatus:
            return tr("");
        case ColType:
            return tr("Device Type");
        case ColSerial:
            return tr("Serial #");
        case ColIpAddress:
            return tr("IP Address");
        case ColMode:
            return tr("Mode ");
        case ColMacAddress:
            return tr("MAC Address");
        default:
            break;
        }
    }
    return section;
}

Qt::ItemFlags VantorTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemNeverHasChildren;
    return QAbstractTableModel::flags(index);
}

int VantorTableModel::rowOf(const PelMacAddr& mac) const
{
    return m_rows.value(mac.key(), -1);
}

void VantorTableModel::addDevice(std::shared_ptr<NevDevice> dev)
{
    if (!dev || containsDevice(*dev))
        return;
    const int row = m_devices.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(dev->netHostInfo().macAddress().key(), row);
    m_devices.append(std::move(dev)); // NOLINT(performance-move-const-arg): Qt 6's QList moves it
    endInsertRows();
    emit deviceListChanged();
}

// Compares the MAC address alone; serial and type play no part.
bool VantorTableModel::containsDevice(const NevDevice& dev) const
{
    return rowOf(dev.netHostInfo().macAddress()) >= 0;
}

void VantorTableModel::updateDeviceStat(const NevDevice& dev, NevNetworkStatus stat)
{
    // dev only identifies the row; the status written comes from stat.
    const int row = rowOf(dev.netHostInfo().macAddress());
    if (row < 0)
        return;
    const auto& listed = m_devices.at(row);
    // A device repeating itself changes nothing: nothing to repaint.
    if (listed->netStat() == stat)
        return;
    listed->setNetStat(stat);
    const QModelIndex cell = index(row, ColStatus);
    emit dataChanged(cell, cell);
}

void VantorTableModel::updateDeviceConfig(const NevDevice& dev, const PelNetHostInfo& info)
{
    const int row = rowOf(dev.netHostInfo().macAddress());
    if (row < 0)
        return;
    const auto& listed = m_devices.at(row);
    if (listed->netStat() == NetStatusUnknown && listed->netHostInfo() == info)
        return;
    const quint64 oldKey = listed->netHostInfo().macAddress().key();
    const quint64 newKey = info.macAddress().key();
    if (newKey != oldKey) {
        m_rows.remove(oldKey);
        m_rows.insert(newKey, row);
    }
    const bool sameSettings = listed->netHostInfo() == info;
    listed->setNetStat(NetStatusUnknown);
    listed->setNetHostInfo(info);
    // A sorting view re-sorts the rows whose sort column is reported
    // changed; a repeated reply changes the status cell only.
    emit dataChanged(index(row, ColStatus), index(row, sameSettings ? ColStatus : ColMacAddress));
}

void VantorTableModel::setClash(const NevDevice& dev, const QString& text)
{
    const quint64 key = dev.netHostInfo().macAddress().key();
    if (text.isEmpty())
        m_clashes.remove(key);
    else
        m_clashes.insert(key, text);
}

void VantorTableModel::clearTable()
{
    beginResetModel();
    m_devices.clear();
    m_rows.clear();
    m_clashes.clear();
    endResetModel();
    emit deviceListChanged();
}

std::shared_ptr<NevDevice> VantorTableModel::device(uint16_t serial, t_eDEVICE_TYPE type) const
{
    // A probe for NevDevice's own comparison. m_rows knows only MAC addresses, so this overload
    // scans the list and returns the first match.
    const NevDevice wanted(serial, type, PelNetHostInfo());
    for (const auto& dev : m_devices) {
        if (dev && *dev == wanted)
            return dev;
    }
    return nullptr;
}

std::shared_ptr<NevDevice> VantorTableModel::device(const PelMacAddr& mac) const
{
    const int row = rowOf(mac);
    return row < 0 ? nullptr : m_devices.at(row);
}

std::shared_ptr<NevDevice> VantorTableModel::deviceAtIndex(const QModelIndex& index) const
{
    // An invalid index has row -1 and so gives nullptr.
    if (index.row() < 0 || index.row() >= m_devices.size())
        return nullptr;
    return m_devices.at(index.row());
}

QString VantorTableModel::toCsv() const
{
    QString csv = QString::fromLatin1(CsvHeader);
    for (const auto& dev : m_devices) {
        if (!dev)
            continue;
        const PelNetHostInfo& net = dev->netHostInfo();
        // Subnet mask, gateway and DNS server appear only here, not in the table. Lines follow the
        // list's order, whatever a view sorts by.
        const QStringList fields = {
            QString::number(dev->serial()),
            QString::fromStdString(NevUtil::deviceTypeStr(dev->devType())),
            QString::fromStdString(net.ipAddress().toString()),
            QString::fromStdString(net.subnetMask().toString()),
            QString::fromStdString(net.gateway().toString()),
            QString::fromStdString(net.dns().toString()),
            modeText(net.addressMode()),
            QString::fromStdString(net.macAddress().toString()),
        };
        csv += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv;
}
