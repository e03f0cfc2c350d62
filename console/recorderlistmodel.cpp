// SPDX-License-Identifier: MIT
#include "recorderlistmodel.h"

#include "vantoritemdelegate.h"
#include "vantorstatustext.h"

#include <QColor>

int RecorderListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_devices.size();
}

QVariant RecorderListModel::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<NevDevice> device = deviceAt(index.row());
    if (!device || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return rowText(*device);
    case Qt::DecorationRole:
        return VantorItemDelegate::statusColor(int(device->netStat()));
    case Qt::ToolTipRole:
        // In the finder's words.
        return VantorStatusText().toolTip(*device) + QLatin1Char('\n') +
            tr("MAC address: %1").arg(QString::fromStdString(device->netHostInfo().macAddress().toString()));
    default:
        return QVariant();
    }
}

QString RecorderListModel::rowText(const NevDevice& device)
{
    return QStringLiteral("%1  (%2)")
        .arg(QString::fromStdString(device.friendlyName()),
            QString::fromStdString(device.netHostInfo().ipAddress().toString()));
}

std::shared_ptr<NevDevice> RecorderListModel::addOrUpdate(const std::shared_ptr<NevDevice>& device)
{
    const PelMacAddr mac = device->netHostInfo().macAddress();
    const int row = rowOf(mac);
    if (row < 0) {
        beginInsertRows(QModelIndex(), m_devices.size(), m_devices.size());
        m_rows.insert(mac.key(), m_devices.size());
        m_devices.append(device);
        endInsertRows();
        return device;
    }
    const std::shared_ptr<NevDevice>& listed = m_devices.at(row);
    if (listed->netHostInfo() != device->netHostInfo() || listed->serial() != device->serial() ||
        listed->devType() != device->devType()) {
        listed->setNetHostInfo(device->netHostInfo());
        listed->setSerial(device->serial());
        listed->setDevType(device->devType());
        emit dataChanged(index(row), index(row));
    }
    return listed;
}

void RecorderListModel::updateStatus(const NevDevice& device, NevNetworkStatus status)
{
    const int row = rowOf(device.netHostInfo().macAddress());
    if (row < 0 || m_devices.at(row)->netStat() == status)
        return;
    m_devices.at(row)->setNetStat(status);
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

void RecorderListModel::touch(const NevDevice& device)
{
    const int row = rowOf(device.netHostInfo().macAddress());
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void RecorderListModel::clear()
{
    beginResetModel();
    m_devices.clear();
    m_rows.clear();
    endResetModel();
}

std::shared_ptr<NevDevice> RecorderListModel::deviceAt(int row) const
{
    return row >= 0 && row < m_devices.size() ? m_devices.at(row) : nullptr;
}

int RecorderListModel::rowOf(const PelMacAddr& mac) const
{
    return m_rows.value(mac.key(), -1);
}
