// SPDX-License-Identifier: MIT
#include "channeltablemodel.h"

#include <limits>

namespace {
// swapRows() names these as the left and right edge of the range it reports as changed, so they
// must stay the first and last column.
constexpr int ColChannel = 0;
constexpr int ColDevice = 1;
constexpr int NumColumns = 2;
} // namespace

ChannelTableModel::ChannelTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

// The table is flat: only the root has rows, and a valid parent, being a cell, reports none.
int ChannelTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : devices.size();
}

int ChannelTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : NumColumns;
}

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= devices.size() || index.column() >= NumColumns)
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The channel number is not stored but follows from the row, so moving or removing a
        // device renumbers the channels.
        if (index.column() == ColChannel)
            return index.row() + 1;
        // As quint16, not int: the view then edits it in a plain line edit,
        // where the user can clear the serial or type anything.
        return QVariant::fromValue(devices.at(index.row()));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant ChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == ColChannel)
        return tr("Ch.");
    if (section == ColDevice)
        return tr("Device");
    return QVariant();
}

Qt::ItemFlags ChannelTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == ColDevice)
        f |= Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return f;
}

bool ChannelTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColDevice || index.row() >= devices.size())
        return false;

    bool ok = false;
    const qlonglong serial = value.toLongLong(&ok);
    // A serial is 16 bits wide: a larger number would be stored as some
    // other recorder's serial, so it counts as invalid like text does.
    if (ok && serial >= 1 && serial <= std::numeric_limits<quint16>::max()) {
        // Zero never gets here, as it stands for "no device" in channelDevice() and in rows from
        // insertRows().
        devices[index.row()] = quint16(serial);
        emit dataChanged(index, index);
        return true;
    }
    // Clearing or mistyping a serial deletes the channel.
    removeRows(index.row(), 1);
    // False although the model may have changed: the edited cell is gone, and removeRows() has
    // already told the views.
    return false;
}

// New rows hold serial 0 until edited. A row equal to the size appends; the range announced is
// inclusive, so row 2 with count 3 gives 2 to 4.
bool ChannelTableModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > devices.size() || count < 1)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        devices.insert(row, 0);
    endInsertRows();
    return true;
}

// A range reaching past the end is refused whole: with 4 devices, row 3 and count 2 remove
// nothing.
bool ChannelTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > devices.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    devices.erase(devices.begin() + row, devices.begin() + row + count);
    endRemoveRows();
    return true;
}

// Duplicates are not checked for; the lookups by serial find only the first row that holds it.
void ChannelTableModel::addDevice(quint16 serial)
{
    const int row = devices.size();
    beginInsertRows(QModelIndex(), row, row);
    devices.append(serial);
    endInsertRows();
}

void ChannelTableModel::removeDevice(quint16 serial)
{
    const int row = devices.indexOf(serial);
    if (row >= 0)
        removeRows(row, 1);
}

void ChannelTableModel::moveUp(quint16 serial)
{
    const int row = devices.indexOf(serial);
    if (row > 0)
        swapRows(row - 1, row);
}

void ChannelTableModel::moveDown(quint16 serial)
{
    const int row = devices.indexOf(serial);
    // An unknown serial gives row -1, which would pass the upper bound alone, hence the test for
    // both ends.
    if (row >= 0 && row < devices.size() - 1)
        swapRows(row, row + 1);
}

// Expects a above b, since dataChanged takes the top left and bottom right cell. Rows are not
// reported as moved, so a selection stays on its row instead of following the device.
void ChannelTableModel::swapRows(int a, int b)
{
    devices.swapItemsAt(a, b);
    emit dataChanged(index(a, ColChannel), index(b, ColDevice));
}

// An unknown serial yields -1 + 1 = 0, which is no valid channel.
int ChannelTableModel::deviceChannel(quint16 serial) const
{
    return devices.indexOf(serial) + 1;
}

quint16 ChannelTableModel::channelDevice(quint8 channel) const
{
    if (channel == 0 || channel > devices.size())
        return 0;
    return devices.at(channel - 1);
}

int ChannelTableModel::numChannels() const
{
    return devices.size();
}

// Refers to the live list, so later edits show through it.
const QList<quint16>& ChannelTableModel::deviceList() const
{
    return devices;
}

void ChannelTableModel::clear()
{
    if (devices.isEmpty())
        return;
    removeRows(0, devices.size());
}
